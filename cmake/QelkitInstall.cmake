# Installation: headers, the three libraries (with import libraries and .def
# files on win32), a CMake package with imported targets qelkit::qelkit_c,
# qelkit::qelkit_cMT and qelkit::qelkit3, and a pkg-config file per library.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QELKIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qelkit)

set_target_properties(qelkit_cDLL PROPERTIES EXPORT_NAME qelkit_c)
set_target_properties(qelkit_cDLLMT PROPERTIES EXPORT_NAME qelkit_cMT)
set_target_properties(qelkit3 PROPERTIES EXPORT_NAME qelkit3)
foreach(t qelkit_cDLL qelkit_cDLLMT qelkit3)
  target_include_directories(${t} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
# A program that links qelkit3 declares its functions caller-cleans.
target_compile_definitions(qelkit3 INTERFACE QELKIT3)

install(TARGETS qelkit_cDLL qelkit_cDLLMT qelkit3 EXPORT qelkitTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/qelkit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/exports/qelkit_cDLL.def ${CMAKE_BINARY_DIR}/exports/qelkit_cDLLMT.def
                ${CMAKE_BINARY_DIR}/exports/qelkit3.def
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qelkit)

install(EXPORT qelkitTargets NAMESPACE qelkit:: DESTINATION ${QELKIT_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/qelkitConfig.cmake.in
  ${CMAKE_BINARY_DIR}/qelkitConfig.cmake INSTALL_DESTINATION ${QELKIT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qelkitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qelkitConfig.cmake ${CMAKE_BINARY_DIR}/qelkitConfigVersion.cmake
        DESTINATION ${QELKIT_CMAKE_DIR})

# pkg-config: one file per library; the library name is what -l takes.
if(WIN32)
  set(pc_libs "qelkit_c:qelkit_cDLL:" "qelkit_cMT:qelkit_cDLLMT:" "qelkit3:qelkit3:-DQELKIT3")
else()
  set(pc_libs "qelkit_c:qelkit_c:" "qelkit_cMT:qelkit_cMT:" "qelkit3:qelkit3:-DQELKIT3")
endif()
foreach(entry IN LISTS pc_libs)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 QELKIT_PC_NAME)
  list(GET entry 1 QELKIT_PC_LIB)
  list(LENGTH entry n)
  set(QELKIT_PC_CFLAGS "")
  if(n GREATER 2)
    list(GET entry 2 QELKIT_PC_CFLAGS)
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/qelkit.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${QELKIT_PC_NAME}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${QELKIT_PC_NAME}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
