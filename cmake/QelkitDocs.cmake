# The reference pages, generated from the public headers, one page per family
# header, as part of the build and installed under share/doc/qelkit/html.
# Doxygen is looked for when the pages are built, not when the build is
# configured: installing it later needs no fresh configure, and until then
# the build says it is missing and goes on without the pages.
configure_file(${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
file(GLOB qelkit_doc_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/qelkit/*.h ${PROJECT_SOURCE_DIR}/docs/*.md)
set(qelkit_doc_stamp ${PROJECT_BINARY_DIR}/docs/html.stamp)
add_custom_command(OUTPUT ${qelkit_doc_stamp}
  COMMAND ${CMAKE_COMMAND} -DDOXYFILE=${PROJECT_BINARY_DIR}/Doxyfile -DOUT=${PROJECT_BINARY_DIR}/docs
          -DSTAMP=${qelkit_doc_stamp} -P ${PROJECT_SOURCE_DIR}/cmake/QelkitRunDoxygen.cmake
  DEPENDS ${qelkit_doc_inputs} ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/Doxyfile
          ${PROJECT_SOURCE_DIR}/cmake/doxygen-filter.awk ${PROJECT_SOURCE_DIR}/cmake/QelkitRunDoxygen.cmake
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "reference pages in ${PROJECT_BINARY_DIR}/docs/html"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${qelkit_doc_stamp})
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qelkit OPTIONAL)
