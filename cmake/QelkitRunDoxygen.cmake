# Runs Doxygen for the docs target, found anew on every run.
#   -DDOXYFILE=<Doxyfile> -DOUT=<docs folder> -DSTAMP=<file written on success>
# Without Doxygen the stamp is not written, so the next build looks again.
# (A script finds programs on PATH only.)
cmake_minimum_required(VERSION 3.25)
find_program(doxygen_exe doxygen NO_CACHE)
file(MAKE_DIRECTORY ${OUT})
if(NOT doxygen_exe)
  message(STATUS "docs: Doxygen is not installed (apt-get install doxygen); no reference pages")
  file(REMOVE ${STAMP})
  return()
endif()
file(REMOVE_RECURSE ${OUT}/html)
execute_process(COMMAND ${doxygen_exe} ${DOXYFILE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "docs: doxygen failed (${rc})")
endif()
file(TOUCH ${STAMP})
