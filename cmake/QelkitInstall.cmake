# Installation: headers, the three libraries (with import libraries of both
# toolchains and .def files on win32), the static library when it is built, a
# CMake package with imported targets qelkit::qelkit_c, qelkit::qelkit_cMT,
# qelkit::qelkit3 (and qelkit::qelkit_c_static), and a pkg-config file per
# library.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QELKIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qelkit)

set_target_properties(qelkit_cDLL PROPERTIES EXPORT_NAME qelkit_c)
set_target_properties(qelkit_cDLLMT PROPERTIES EXPORT_NAME qelkit_cMT)
set_target_properties(qelkit3 PROPERTIES EXPORT_NAME qelkit3)
set(qelkit_installed qelkit_cDLL qelkit_cDLLMT qelkit3)
if(TARGET qelkit_c_static)
  list(APPEND qelkit_installed qelkit_c_static)
endif()
foreach(t IN LISTS qelkit_installed)
  target_include_directories(${t} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()

# A DLL goes to bin/, beside the programs that load it (the tool's among them).
install(TARGETS ${qelkit_installed} EXPORT qelkitTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qelkit ${PROJECT_BINARY_DIR}/include/qelkit
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/exports/qelkit_cDLL.def ${PROJECT_BINARY_DIR}/exports/qelkit_cDLLMT.def
                ${PROJECT_BINARY_DIR}/exports/qelkit3.def
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
  get_property(qelkit_msvc_libs GLOBAL PROPERTY QELKIT_MSVC_IMPORT_LIBRARIES)
  if(qelkit_msvc_libs)
    install(FILES ${qelkit_msvc_libs} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qelkit)

install(EXPORT qelkitTargets NAMESPACE qelkit:: DESTINATION ${QELKIT_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qelkitConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qelkitConfig.cmake INSTALL_DESTINATION ${QELKIT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qelkitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qelkitConfig.cmake ${PROJECT_BINARY_DIR}/qelkitConfigVersion.cmake
        DESTINATION ${QELKIT_CMAKE_DIR})

# pkg-config: one file per library; the library name is what -l takes. The
# static library's file names the archive itself, as -l would take the shared
# library where both are installed.
if(WIN32)
  set(pc_libs "qelkit_c|-lqelkit_cDLL|" "qelkit_cMT|-lqelkit_cDLLMT|" "qelkit3|-lqelkit3|-DQELKIT3")
  set(pc_static_libs "-luser32 -lshell32 -ladvapi32")
else()
  set(pc_libs "qelkit_c|-lqelkit_c|" "qelkit_cMT|-lqelkit_cMT|" "qelkit3|-lqelkit3|-DQELKIT3")
  set(pc_static_libs "${CMAKE_DL_LIBS}")
  list(TRANSFORM pc_static_libs PREPEND "-l")
endif()
if(TARGET qelkit_c_static)
  list(APPEND pc_libs
       "qelkit_c_static|-l:${CMAKE_STATIC_LIBRARY_PREFIX}qelkit_c${CMAKE_STATIC_LIBRARY_SUFFIX} ${pc_static_libs}|")
endif()
foreach(entry IN LISTS pc_libs)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 QELKIT_PC_NAME)
  list(GET entry 1 QELKIT_PC_LIBS)
  list(GET entry 2 QELKIT_PC_CFLAGS)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/qelkit.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${QELKIT_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${QELKIT_PC_NAME}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
