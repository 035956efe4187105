# zavrel_resource_module(<target> DESCRIPTION <file> [OUTPUT_DIRECTORY <dir>] [SOURCES ...] [LIBS ...])
# A resource module: a shared library exporting the resource table generated from the text
# description (platform/tools/gen_resource_module.py, read by platform/ResourceModule.h), plus
# any extra sources. The file is lib<target>.so, so "<target>.dll" names it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(zavrel_resource_module target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  get_filename_component(description ${ARG_DESCRIPTION} ABSOLUTE)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/resource_tables/${target}.cpp)
  set(generator ${PROJECT_SOURCE_DIR}/platform/tools/gen_resource_module.py)
  add_custom_command(OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/resource_tables
    COMMAND Python3::Interpreter ${generator} ${description} ${generated}
    DEPENDS ${description} ${generator}
    COMMENT "Generating the resource table of ${target}"
    VERBATIM)
  add_library(${target} SHARED ${generated} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/include)
  if(ARG_LIBS)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  endif()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  target_link_options(${target} PRIVATE "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/ResourceModule.map")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/ResourceModule.map)
  zavrel_warnings(${target})
endfunction()
