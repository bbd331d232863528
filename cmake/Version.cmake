# The version lives in one place, project(VERSION) in the top CMakeLists.txt.
# This writes it into a header for the programs (target kelmorph_version:
# #include "kelmorph_version.h") and is what the package and the man pages use.

set(KELMORPH_VERSION "${PROJECT_VERSION}")
set(_kelmorph_version_dir "${PROJECT_BINARY_DIR}/generated/version")
configure_file("${CMAKE_CURRENT_LIST_DIR}/kelmorph_version.h.in"
               "${_kelmorph_version_dir}/kelmorph_version.h" @ONLY)
add_library(kelmorph_version INTERFACE)
target_include_directories(kelmorph_version INTERFACE "${_kelmorph_version_dir}")

# The date of this version: the package's changelog entry (RFC 2822) and the
# man pages' date ("11 Dec 2026") come from it. Change it with the version.
set(KELMORPH_RELEASE_DATE "Fri, 11 Dec 2026 12:00:00 +0000")
string(REGEX REPLACE "^[A-Za-z]+, ([0-9]+ [A-Za-z]+ [0-9]+) .*$" "\\1" KELMORPH_RELEASE_DAY
                     "${KELMORPH_RELEASE_DATE}")

# The licence text, for the About box (kelmorph_licence.h).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" KELMORPH_LICENSE_TEXT)
configure_file("${CMAKE_CURRENT_LIST_DIR}/kelmorph_licence.h.in"
               "${_kelmorph_version_dir}/kelmorph_licence.h" @ONLY)
