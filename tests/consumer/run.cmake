# Builds and runs the consumer project of this folder against qelkit_c.
#   -DMODE=installed   installs the build tree into a scratch prefix, checks what
#                      the prefix holds and runs the installed tool, then builds
#                      the consumer against the prefix
#   -DMODE=subproject  builds the consumer with the source tree as its
#                      subproject, by add_subdirectory and then by FetchContent,
#                      in one tree
#   -DBUILD=<the build tree> -DSOURCE=<the source tree> -DWORK=<scratch folder>
#   -DVERSION=<the project's version> [-DTOOL=1] [-DDOCS=1] [-DSTATIC=1] [-DMSVC=1]
#   [-DTOOLCHAIN=<toolchain file> -DEMULATOR=<wine-run.sh> -DEMULATOR_ARG=<its prefix>]
set(consumer ${SOURCE}/tests/consumer)
include(${CMAKE_CURRENT_LIST_DIR}/steps.cmake)
set(emulator "")
if(EMULATOR)
  set(emulator ${EMULATOR} ${EMULATOR_ARG})
endif()

set(args -G Ninja -DCMAKE_BUILD_TYPE=Release)
if(TOOLCHAIN)
  list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCONSUMER_EMULATOR=${EMULATOR}
       -DCONSUMER_EMULATOR_ARG=${EMULATOR_ARG})
endif()

if(MODE STREQUAL "subproject")
  set(tree ${WORK}/build)
  foreach(way subdirectory fetchcontent)
    message(STATUS "---- the consumer with qelkit_c by ${way}")
    run(${CMAKE_COMMAND} -S ${consumer} -B ${tree} ${args} -DCONSUMER_QELKIT=${way}
        -DCONSUMER_QELKIT_SOURCE=${SOURCE} -DCONSUMER_EXPECTED_VERSION=${VERSION})
    run(${CMAKE_COMMAND} --build ${tree} -j 4)
    run(${CMAKE_CTEST_COMMAND} --test-dir ${tree} --output-on-failure)
  endforeach()
  return()
endif()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

# ---- what the prefix holds
expect_file(${prefix}/include/qelkit/qelkit.h)
expect_file(${prefix}/include/qelkit/qelversion.h)
expect_file(${prefix}/lib/cmake/qelkit/qelkitConfig.cmake)
if(TOOLCHAIN)
  foreach(dll qelkit_cDLL qelkit_cDLLMT qelkit3)
    expect_file(${prefix}/bin/${dll}.dll)
    expect_file(${prefix}/lib/lib${dll}.dll.a)
    expect_file(${prefix}/lib/${dll}.def)
    if(MSVC)
      expect_file(${prefix}/lib/${dll}.lib)
    endif()
  endforeach()
else()
  # Each library under its full version, the soname link to it, and the
  # development link that -l finds; the soname inside is the major version's.
  find_program(READELF readelf REQUIRED)
  foreach(lib qelkit_c qelkit_cMT qelkit3)
    set(so ${prefix}/lib/lib${lib}.so)
    foreach(pair "${so}|lib${lib}.so.1" "${so}.1|lib${lib}.so.${VERSION}")
      string(REPLACE "|" ";" pair "${pair}")
      list(GET pair 0 link)
      list(GET pair 1 target)
      if(NOT IS_SYMLINK ${link})
        message(FATAL_ERROR "${link} is not a symbolic link")
      endif()
      file(READ_SYMLINK ${link} got)
      if(NOT got STREQUAL target)
        message(FATAL_ERROR "${link} points to ${got}, not ${target}")
      endif()
    endforeach()
    expect_file(${so}.${VERSION})
    execute_process(COMMAND ${READELF} -d ${so}.${VERSION} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT dyn MATCHES "\\(SONAME\\)[^\n]*\\[lib${lib}\\.so\\.1\\]")
      message(FATAL_ERROR "lib${lib}.so.${VERSION}: no soname lib${lib}.so.1 in\n${dyn}")
    endif()
    message(STATUS "lib${lib}.so.${VERSION}: soname lib${lib}.so.1")
  endforeach()
endif()
if(STATIC)
  expect_file(${prefix}/lib/libqelkit_c.a)
  expect_file(${prefix}/lib/pkgconfig/qelkit_c_static.pc)
endif()
if(DOCS)
  expect_file(${prefix}/share/doc/qelkit/html/index.html)
endif()

# ---- the installed tool runs from the prefix: the library found through its
# run path on POSIX, the DLL beside it on Windows
if(TOOL)
  set(tool ${prefix}/bin/qelkit)
  if(TOOLCHAIN)
    set(tool ${prefix}/bin/qelkit.exe)
  endif()
  file(WRITE ${WORK}/abc.txt "abc")
  execute_process(COMMAND ${emulator} ${tool} --version OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${VERSION}")
    message(FATAL_ERROR "installed tool --version: exit ${rc}, output:\n${out}")
  endif()
  execute_process(COMMAND ${emulator} ${tool} hash -a sha256 abc.txt WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  abc.txt")
    message(FATAL_ERROR "installed tool hash: exit ${rc}, output:\n${out}")
  endif()
  message(STATUS "the installed tool runs: ${tool}")
endif()

# ---- the consumer project against the prefix
list(APPEND args -S ${consumer} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${prefix})
if(TOOLCHAIN)
  # The cross toolchain searches its own root only, so the package is named
  # by its folder; pkg-config looks in the installed tree only, not in the
  # host's folders.
  list(APPEND args -Dqelkit_DIR=${prefix}/lib/cmake/qelkit)
  set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
else()
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
endif()
run(${CMAKE_COMMAND} ${args})
run(${CMAKE_COMMAND} --build ${WORK}/build)
run(${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/build --output-on-failure)
if(NOT TOOLCHAIN)
  execute_process(COMMAND ${READELF} -d ${WORK}/build/cmake_full OUTPUT_VARIABLE dyn)
  if(NOT dyn MATCHES "\\(NEEDED\\)[^\n]*\\[libqelkit_c\\.so\\.1\\]")
    message(FATAL_ERROR "cmake_full does not need libqelkit_c.so.1:\n${dyn}")
  endif()
endif()
