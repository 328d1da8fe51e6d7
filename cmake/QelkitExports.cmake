# Reads the export list (exports/qelkit.exports) and writes, for each deliverable,
# the module-definition file (win32), the linker version script (POSIX) and the
# list of names that the export test expects to find in the built library.
#
# Row format: name  convention  argument-bytes  qelkit3-ordinal
#   convention  std = standard call, exported as _name@bytes by the full library
#               c   = caller-cleans, exported under the plain name
#   ordinal     the fixed ordinal in qelkit3, or - when qelkit3 does not have it

function(qelkit_read_exports list out_rows)
  file(STRINGS ${list} lines)
  set(rows "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" f "${line}")
    list(LENGTH f n)
    if(NOT n EQUAL 4)
      message(FATAL_ERROR "exports: malformed row '${line}'")
    endif()
    list(GET f 1 conv)
    list(GET f 2 bytes)
    if(NOT conv MATCHES "^(std|c)$")
      message(FATAL_ERROR "exports: unknown convention in '${line}'")
    endif()
    if(conv STREQUAL "std" AND NOT bytes MATCHES "^[0-9]+$")
      message(FATAL_ERROR "exports: standard-call row without argument size: '${line}'")
    endif()
    list(APPEND rows "${line}")
  endforeach()
  set(${out_rows} "${rows}" PARENT_SCOPE)
endfunction()

function(qelkit_generate_exports list outdir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  qelkit_read_exports(${list} rows)
  set(def_full "EXPORTS\n")
  # Import libraries are made from a definition of their own: a decorated export
  # _name@n is imported by the symbol name@n (the i386 prefix is the compiler's).
  set(imp_full "EXPORTS\n")
  # MSVC-style import libraries read a definition in Microsoft's way: a row
  # _name@n is imported by exactly that name, a plain row by the name without
  # the compiler's underscore.
  set(msvc_full "EXPORTS\n")
  set(msvc3 "LIBRARY qelkit3\nEXPORTS\n")
  set(def3 "LIBRARY qelkit3\nEXPORTS\n")
  set(map_full "{\n  global:\n")
  set(map3 "{\n  global:\n")
  set(pe_full "")
  set(elf_full "")
  set(pe3 "")
  set(elf3 "")
  # One line per standard-call row, for the test that sums each declaration's
  # argument sizes and compares the sum with the listed bytes.
  set(bytes_rows "")
  set(seen "")
  set(seen_ord "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "[ \t]+" ";" f "${row}")
    list(GET f 0 name)
    list(GET f 1 conv)
    list(GET f 2 bytes)
    list(GET f 3 ord)
    if(name IN_LIST seen)
      message(FATAL_ERROR "exports: ${name} is listed twice")
    endif()
    list(APPEND seen ${name})
    if(conv STREQUAL "std")
      string(APPEND bytes_rows "QELKIT_EXPORT_ROW(${name}, ${bytes})\n")
      string(APPEND def_full "  _${name}@${bytes} = ${name}@${bytes}\n")
      string(APPEND imp_full "  ${name}@${bytes} == _${name}@${bytes}\n")
      string(APPEND pe_full "_${name}@${bytes}\n")
      string(APPEND msvc_full "  _${name}@${bytes}\n")
    else()
      string(APPEND def_full "  ${name}\n")
      string(APPEND imp_full "  ${name}\n")
      string(APPEND msvc_full "  ${name}\n")
      string(APPEND pe_full "${name}\n")
    endif()
    string(APPEND map_full "    ${name};\n")
    string(APPEND elf_full "${name}\n")
    if(NOT ord STREQUAL "-")
      if(ord IN_LIST seen_ord)
        message(FATAL_ERROR "exports: qelkit3 ordinal ${ord} is used twice")
      endif()
      list(APPEND seen_ord ${ord})
      string(APPEND def3 "  ${name} @${ord}\n")
      string(APPEND msvc3 "  ${name} @${ord}\n")
      string(APPEND map3 "    ${name};\n")
      string(APPEND pe3 "${ord} ${name}\n")
      string(APPEND elf3 "${name}\n")
    endif()
  endforeach()
  string(APPEND map_full "  local: *;\n};\n")
  string(APPEND map3 "  local: *;\n};\n")
  file(MAKE_DIRECTORY ${outdir})
  # Rewrite only when the text changed, so that an unrelated reconfigure does not relink.
  foreach(pair "qelkit_cDLL.def|LIBRARY qelkit_cDLL\n${def_full}"
               "qelkit_cDLLMT.def|LIBRARY qelkit_cDLLMT\n${def_full}"
               "qelkit_cDLL.imp.def|LIBRARY qelkit_cDLL.dll\n${imp_full}"
               "qelkit_cDLLMT.imp.def|LIBRARY qelkit_cDLLMT.dll\n${imp_full}"
               "qelkit_cDLL.msvc.def|LIBRARY qelkit_cDLL\n${msvc_full}"
               "qelkit_cDLLMT.msvc.def|LIBRARY qelkit_cDLLMT\n${msvc_full}" "qelkit3.msvc.def|${msvc3}"
               "qelkit3.def|${def3}" "qelkit_c.map|${map_full}" "qelkit3.map|${map3}"
               "qelkit_c.pe.expected|${pe_full}" "qelkit_c.elf.expected|${elf_full}"
               "qelkit3.pe.expected|${pe3}" "qelkit3.elf.expected|${elf3}"
               "export_bytes.inc|${bytes_rows}")
    string(FIND "${pair}" "|" bar)
    string(SUBSTRING "${pair}" 0 ${bar} fname)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${pair}" ${start} -1 text)
    set(old "")
    if(EXISTS ${outdir}/${fname})
      file(READ ${outdir}/${fname} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${outdir}/${fname} "${text}")
    endif()
  endforeach()
endfunction()

# An MSVC-style import library (qelkit_cDLL.lib beside qelkit_cDLL.dll) for the
# programs that Microsoft's linker, or lld-link, links. lld-link writes it
# from the definition alone when given no objects; the DLL it would name on
# /out is never written, and its folder is the build's own.
function(qelkit_msvc_import_library target exportbase)
  if(NOT QELKIT_LLD_LINK)
    return()
  endif()
  set(def ${PROJECT_BINARY_DIR}/exports/${exportbase}.msvc.def)
  set(lib ${PROJECT_BINARY_DIR}/bin/${exportbase}.lib)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${QELKIT_LLD_LINK} /nologo /machine:x86 /def:${def}
            /out:${PROJECT_BINARY_DIR}/exports/msvc/${exportbase}.dll /implib:${lib}
    DEPENDS ${def}
    COMMENT "MSVC import library ${exportbase}.lib"
    VERBATIM)
  add_custom_target(${target}_msvc_lib ALL DEPENDS ${lib})
  set_property(GLOBAL APPEND PROPERTY QELKIT_MSVC_IMPORT_LIBRARIES ${lib})
endfunction()
