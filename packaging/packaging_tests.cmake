# Tests of what gets installed: the menu entry, the man pages, --version and
# the Debian package. Each runs a tool through check_output.cmake.
set(_check "${CMAKE_CURRENT_SOURCE_DIR}/tests/check_output.cmake")

add_test(NAME batch_version
         COMMAND "${CMAKE_COMMAND}" "-DEXPECT_LINE=kelmorph-batch ${KELMORPH_VERSION}" -P "${_check}" --
                 "$<TARGET_FILE:kelmorph-batch>" --version)

if(TARGET kelmorph)
  find_program(KELMORPH_DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(NOT KELMORPH_DESKTOP_FILE_VALIDATE)
    set(KELMORPH_DESKTOP_FILE_VALIDATE desktop-file-validate)  # the test fails and says what is missing
  endif()
  # Hints (such as "more than one main category") are fine; errors and warnings are not.
  add_test(NAME desktop_file_valid
           COMMAND "${CMAKE_COMMAND}" "-DFAIL_REGEX=(error|warning):" -P "${_check}" --
                   "${KELMORPH_DESKTOP_FILE_VALIDATE}" "${CMAKE_CURRENT_SOURCE_DIR}/kelmorph.desktop")
endif()

# The pages are UTF-8 (the windows' Japanese button texts); --warnings=w is
# groff's -ww, every warning.
find_program(KELMORPH_MAN man)
if(NOT KELMORPH_MAN)
  set(KELMORPH_MAN man)
endif()
foreach(page IN LISTS KELMORPH_MAN_PAGES)
  get_filename_component(_name "${page}" NAME_WE)
  add_test(NAME man_page_${_name}
           COMMAND "${CMAKE_COMMAND}" -DSTDERR_EMPTY=ON -P "${_check}" --
                   "${KELMORPH_MAN}" --warnings=w -E UTF-8 -l "${page}")
  set_tests_properties(man_page_${_name} PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8;MANWIDTH=80")
endforeach()

# The package: built into a temporary folder, its file list checked, the
# packaged kelmorph-batch run, and lintian when it is installed. Only in
# the normal build: stripping and lintian take a while and say nothing new
# about a sanitizer build.
if(NOT KELMORPH_SANITIZE)
  set(_expected
      usr/bin/kelmorph-batch
      usr/${KELMORPH_VIDEO_MODULE_DIR}/libkelmorph_videoio.so
      usr/share/man/man1/kelmorph-batch.1.gz
      usr/share/doc/kelmorph/copyright
      usr/share/doc/kelmorph/changelog.gz)
  if(TARGET kelmorph)
    list(APPEND _expected
         usr/bin/kelmorph
         usr/share/man/man1/kelmorph.1.gz
         usr/share/applications/kelmorph.desktop
         usr/share/icons/hicolor/scalable/apps/kelmorph.svg)
    foreach(size IN LISTS KELMORPH_ICON_SIZES)
      list(APPEND _expected usr/share/icons/hicolor/${size}x${size}/apps/kelmorph.png)
    endforeach()
  endif()
  string(REPLACE ";" "," _expected "${_expected}")
  add_test(NAME debian_package
           COMMAND "${CMAKE_COMMAND}"
                   "-DBUILD_DIR=${PROJECT_BINARY_DIR}"
                   "-DCPACK=${CMAKE_CPACK_COMMAND}"
                   "-DEXPECTED_FILES=${_expected}"
                   "-DVERSION=${KELMORPH_VERSION}"
                   -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/package_test.cmake")
  set_tests_properties(debian_package PROPERTIES TIMEOUT 600)
endif()

# A script that stops on a CMake error of its own must not pass.
get_directory_property(_tests TESTS)
set_tests_properties(${_tests} PROPERTIES FAIL_REGULAR_EXPRESSION "CMake Error")
