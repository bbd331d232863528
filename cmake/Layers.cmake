# One static library per folder, each seeing only its own headers and those
# of the libraries it links.
#
# A header is included as "folder/name.h". The project's root is on no
# library's include path: each library gets an include root of its own under
# the build folder, holding links to the headers of its folder only, and the
# libraries it links PUBLIC add theirs. A header of a folder higher up is
# therefore simply not found, and the build fails at such an include.
#
#   kelmorph_add_layer(NAME FOLDER folder SOURCES ... [PUBLIC ...] [PRIVATE ...])
function(kelmorph_add_layer name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root}/${ARG_FOLDER})
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${ARG_FOLDER}/*.h)
  foreach(header ${headers})
    get_filename_component(file ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${ARG_FOLDER}/${file} SYMBOLIC)
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()
