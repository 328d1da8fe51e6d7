# Builds main.c as an MSVC user would, with clang in MSVC mode and lld-link,
# against qelkit_cDLL.lib and against qelkit3.lib, and runs each under Wine.
#   -DSOURCE=<source tree> -DBUILD=<win32 build tree> -DWORK=<scratch folder>
#   -DCLANG=<clang> -DLLD_LINK=<lld-link> -DDLLTOOL=<llvm-dlltool>
#   -DEMULATOR=<wine-run.sh> -DEMULATOR_ARG=<its prefix>
set(here ${SOURCE}/tests/consumer/msvc)
include(${CMAKE_CURRENT_LIST_DIR}/../steps.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# kernel32's import library, from a definition of the three functions used;
# the mingw reading of a definition (-k) imports _name@n by the plain name.
run(${DLLTOOL} -m i386 -k -d ${here}/kernel32.def -l ${WORK}/kernel32.lib)

# Every function of each library, from the export list.
file(STRINGS ${SOURCE}/exports/qelkit.exports rows REGEX "^[A-Za-z_]")
set(all "")
set(subset "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "[ \t]+" ";" f "${row}")
  list(GET f 0 name)
  list(GET f 3 ord)
  string(APPEND all "X(${name})\n")
  if(NOT ord STREQUAL "-")
    string(APPEND subset "X(${name})\n")
  endif()
endforeach()

foreach(lib qelkit_cDLL qelkit3)
  if(lib STREQUAL "qelkit3")
    # Its functions are declared caller-cleans.
    set(table "${subset}")
    set(define -DQELKIT3)
  else()
    set(table "${all}")
    set(define "")
  endif()
  set(dir ${WORK}/${lib})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/exports.inc "${table}")
  message(STATUS "---- an MSVC-mode program against ${lib}.lib")
  run(${CLANG} --target=i686-pc-windows-msvc -ffreestanding -nostdlib -O1 -Wall -Werror ${define}
      -I${dir} -I${here}/include -I${SOURCE}/include -I${BUILD}/include
      -c ${here}/main.c -o ${dir}/main.obj)
  run(${LLD_LINK} /nologo /entry:start /subsystem:console /nodefaultlib /out:${dir}/msvc_${lib}.exe
      ${dir}/main.obj ${BUILD}/bin/${lib}.lib ${WORK}/kernel32.lib)
  file(COPY ${BUILD}/bin/${lib}.dll DESTINATION ${dir})
  execute_process(COMMAND ${EMULATOR} ${EMULATOR_ARG} msvc_${lib}.exe WORKING_DIRECTORY ${dir}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  message(STATUS "${out}")
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^ok\r?\n$")
    message(FATAL_ERROR "msvc_${lib}.exe: exit ${rc}")
  endif()
endforeach()
