# cmake -DBUILD_DIR=... -DCPACK=... -DEXPECTED_FILES=a,b,... -DVERSION=... -P package_test.cmake
# Builds the Debian package of BUILD_DIR into a temporary folder and checks
# it: every expected file is in it, the control fields name the package and
# version and carry the computed library dependencies, the packaged
# kelmorph-batch runs, and lintian (when installed) reports no error.

if(DEFINED ENV{TMPDIR})
  set(tmp_root "$ENV{TMPDIR}")
else()
  set(tmp_root /tmp)
endif()
string(RANDOM LENGTH 8 suffix)
set(work "${tmp_root}/kelmorph-package-test-${suffix}")
file(MAKE_DIRECTORY "${work}")

macro(fail text)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "${text}")
endmacro()

execute_process(COMMAND "${CPACK}" -G DEB -B "${work}" --config "${BUILD_DIR}/CPackConfig.cmake"
                WORKING_DIRECTORY "${BUILD_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("cpack failed (${status}):\n${out}${err}")
endif()
file(GLOB packages "${work}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  fail("cpack made ${count} packages, not one: ${packages}")
endif()
get_filename_component(package_name "${packages}" NAME)
if(NOT package_name MATCHES "^kelmorph_${VERSION}_[a-z0-9]+\\.deb$")
  fail("unexpected package file name ${package_name}")
endif()
message(STATUS "package: ${package_name}")

execute_process(COMMAND dpkg-deb -c "${packages}" RESULT_VARIABLE status OUTPUT_VARIABLE listing
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("dpkg-deb -c failed: ${err}")
endif()
message(STATUS "contents:\n${listing}")
string(REPLACE "," ";" expected "${EXPECTED_FILES}")
foreach(file IN LISTS expected)
  string(REGEX REPLACE "([][+.*^$()|?\\\\])" "\\\\\\1" pattern "${file}")
  if(NOT listing MATCHES " \\./${pattern}\n")
    fail("${file} is missing from the package")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb -f "${packages}" Package Version Depends
                RESULT_VARIABLE status OUTPUT_VARIABLE fields ERROR_VARIABLE err)
message(STATUS "control fields:\n${fields}")
if(NOT status EQUAL 0 OR NOT fields MATCHES "Package: kelmorph\n" OR NOT fields MATCHES "Version: ${VERSION}\n")
  fail("wrong control fields:\n${fields}${err}")
endif()
# Computed by dpkg-shlibdeps from the programs' libraries.
if(NOT fields MATCHES "Depends:[^\n]*libqt6core6" OR NOT fields MATCHES "Depends:[^\n]*libjpeg62-turbo"
   OR NOT fields MATCHES "Depends:[^\n]*qt6-image-formats-plugins")
  fail("the dependencies were not computed:\n${fields}")
endif()

execute_process(COMMAND dpkg-deb -x "${packages}" "${work}/root" RESULT_VARIABLE status ERROR_VARIABLE err)
execute_process(COMMAND "${work}/root/usr/bin/kelmorph-batch" --version
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "kelmorph-batch ${VERSION}\n")
  fail("the packaged kelmorph-batch --version gave (${status}) '${out}${err}'")
endif()

find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(COMMAND "${LINTIAN}" --fail-on error "${packages}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "lintian (exit ${status}):\n${out}${err}")
  if(NOT status EQUAL 0)
    fail("lintian reports errors:\n${out}${err}")
  endif()
else()
  message(STATUS "lintian is not installed: the package was not checked with it")
endif()
file(REMOVE_RECURSE "${work}")
