# The product's code is in layers, one folder of src/ and one static library each, lowest first. A layer
# links the layer below it and so every layer under that; its code includes headers of its own layer and
# of the layers below, never of one above. The front ends (the command line and the program the user
# starts) sit on top: no layer includes them.
set(QUILLSET_LAYERS common tally api sync app ui)
set(QUILLSET_FRONT_ENDS cli host)

# All of them share one include root, src/, and name a header by its folder ("api/kovra_api.h"). So that
# an include the other way fails the build rather than a review, every library or program of a folder
# depends on a check of the folder's includes, which the default build runs again whenever a file of the
# folder changes. The check is a CMake script, which runs wherever CMake does (the MSVC and mingw builds
# alike) and needs nothing beside the sources.
set(QUILLSET_INCLUDE_CHECK ${CMAKE_CURRENT_LIST_DIR}/QuillsetCheckIncludes.cmake)

# quillset_check_includes(<target> <folder> <name> <folder that may be included>...): <target> is built
# only once no .h or .cpp file under <folder> includes a header of a layer or front end outside the list.
function(quillset_check_includes target folder name)
  set(allowed ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.h ${folder}/*.cpp)
  set(product_folders ${QUILLSET_LAYERS} ${QUILLSET_FRONT_ENDS})
  # Lists travel to the script with commas, as a semicolon would split the argument.
  string(REPLACE ";" "," allowed_text "${allowed}")
  string(REPLACE ";" "," product_text "${product_folders}")
  string(REPLACE ";" "," layers_text "${QUILLSET_LAYERS}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
                     COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DNAME=${name} -DALLOWED=${allowed_text}
                             -DPRODUCT_FOLDERS=${product_text} -DLAYERS=${layers_text} -DSTAMP=${stamp}
                             -P ${QUILLSET_INCLUDE_CHECK}
                     DEPENDS ${sources} ${QUILLSET_INCLUDE_CHECK}
                     COMMENT "Checking that ${name} includes no layer above it" VERBATIM)
  add_custom_target(${name}_includes ALL DEPENDS ${stamp})
  add_dependencies(${target} ${name}_includes)
endfunction()

# quillset_add_layer(<layer>): the static library quillset_<layer> of the current folder, linking the layer
# below it, with the check of its includes. The folder adds its sources and the other libraries it uses.
function(quillset_add_layer layer)
  list(FIND QUILLSET_LAYERS ${layer} index)
  if(index EQUAL -1)
    message(FATAL_ERROR "${layer} is not one of the layers: ${QUILLSET_LAYERS}")
  endif()
  add_library(quillset_${layer} STATIC)
  target_link_libraries(quillset_${layer} PUBLIC quillset_flags)
  if(index GREATER 0)
    math(EXPR below "${index} - 1")
    list(GET QUILLSET_LAYERS ${below} lower)
    target_link_libraries(quillset_${layer} PUBLIC quillset_${lower})
  endif()
  list(SUBLIST QUILLSET_LAYERS 0 ${index} lower_layers)
  quillset_check_includes(quillset_${layer} ${CMAKE_CURRENT_SOURCE_DIR} ${layer} ${lower_layers} ${layer})
endfunction()

# quillset_add_front_end(<target> ON <layer>): the check of the current folder's includes for <target>, a
# program of that folder on top of <layer>, which it links: it includes its own folder and the layers up
# to <layer>.
function(quillset_add_front_end target on layer)
  list(FIND QUILLSET_LAYERS ${layer} index)
  if(NOT on STREQUAL "ON" OR index EQUAL -1)
    message(FATAL_ERROR "usage: quillset_add_front_end(<target> ON <layer>), the layer one of ${QUILLSET_LAYERS}")
  endif()
  get_filename_component(folder_name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  target_link_libraries(${target} PRIVATE quillset_${layer})
  math(EXPR count "${index} + 1")
  list(SUBLIST QUILLSET_LAYERS 0 ${count} layers)
  quillset_check_includes(${target} ${CMAKE_CURRENT_SOURCE_DIR} ${folder_name} ${layers} ${folder_name})
endfunction()
