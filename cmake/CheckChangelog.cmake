# The changelog's latest release is the project's version, so that a version
# is not raised without saying what it holds.
#   -DCHANGELOG=<CHANGELOG.md> -DVERSION=<the project's version>
file(STRINGS ${CHANGELOG} headings REGEX "^## ")
set(latest "")
foreach(h IN LISTS headings)
  if(h MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+)( |$)")
    set(latest ${CMAKE_MATCH_1})
    break()
  endif()
endforeach()
if(NOT latest STREQUAL VERSION)
  message(FATAL_ERROR "CHANGELOG.md: the latest release is '${latest}', the project's version ${VERSION}")
endif()
if(NOT headings MATCHES "^## Unreleased")
  message(FATAL_ERROR "CHANGELOG.md: no section for the next version (## Unreleased) above ${latest}")
endif()
