# A made-up project in the product's layers, built through cmake/QuillsetLayers.cmake as the product is:
#   cmake -DLAYERS_MODULE=<QuillsetLayers.cmake> -DWORK=<folder> -DGENERATOR=<generator>
#         -DMAKE_PROGRAM=<its program> -DCXX=<compiler> -P layered_build_test.cmake
# It builds; an include of a higher layer, added to a file of a lower one or in a new file, fails its default
# build with the file, the line and the layers named; taken out again, the build goes through.
cmake_minimum_required(VERSION 3.25)
foreach(variable LAYERS_MODULE WORK GENERATOR MAKE_PROGRAM CXX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "layered_build_test.cmake needs -D${variable}=...")
  endif()
endforeach()
include(${LAYERS_MODULE})
include(${CMAKE_CURRENT_LIST_DIR}/case_report.cmake)
file(REMOVE_RECURSE ${WORK})
set(project ${WORK}/project)
set(build ${WORK}/build)

# Each layer's one function adds one to the layer's below it, and the front end checks the sum.
file(WRITE ${project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(Layered LANGUAGES CXX)
add_library(quillset_flags INTERFACE)
include(${LAYERS_MODULE})
foreach(layer ${QUILLSET_LAYERS})
  add_subdirectory(src/\${layer})
endforeach()
add_subdirectory(src/cli)
")
set(lower)
foreach(layer IN LISTS QUILLSET_LAYERS)
  set(folder ${project}/src/${layer})
  file(WRITE ${folder}/CMakeLists.txt "quillset_add_layer(${layer})\ntarget_sources(quillset_${layer} PRIVATE part.cpp)\n")
  file(WRITE ${folder}/part.h "#pragma once\nint ${layer}Part();\n")
  if(lower)
    file(WRITE ${folder}/part.cpp
         "#include \"${layer}/part.h\"\n#include \"${lower}/part.h\"\nint ${layer}Part() { return ${lower}Part() + 1; }\n")
  else()
    file(APPEND ${folder}/CMakeLists.txt "target_include_directories(quillset_${layer} PUBLIC \${PROJECT_SOURCE_DIR}/src)\n")
    file(WRITE ${folder}/part.cpp "#include \"${layer}/part.h\"\nint ${layer}Part() { return 1; }\n")
  endif()
  set(lower ${layer})
endforeach()
list(LENGTH QUILLSET_LAYERS count)
file(WRITE ${project}/src/cli/CMakeLists.txt "add_executable(tool main.cpp)\nquillset_add_front_end(tool ON ${lower})\n")
file(WRITE ${project}/src/cli/main.cpp "#include \"${lower}/part.h\"\nint main() { return ${lower}Part() == ${count} ? 0 : 1; }\n")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${build} -G ${GENERATOR}
                        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the made-up project did not configure:\n${output}")
endif()

# build_step(<step> PASSES | REFUSES <text>): builds the project as the default build does.
function(build_step step outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(problem)
  if(outcome STREQUAL "PASSES")
    if(NOT result EQUAL 0)
      set(problem "the build failed")
    else()
      execute_process(COMMAND ${build}/src/cli/tool RESULT_VARIABLE ran)
      if(NOT ran EQUAL 0)
        set(problem "the built program did not see every layer")
      endif()
    endif()
  elseif(result EQUAL 0)
    set(problem "the build went through")
  else()
    string(FIND "${output}" "${project}/src/${ARGN}" at)
    if(at EQUAL -1)
      set(problem "it did not say: src/${ARGN}")
    endif()
  endif()
  report_case(${step} "${output}" ${problem})
endfunction()

build_step(the_layers_build PASSES)

file(READ ${project}/src/tally/part.cpp tally_part)
file(WRITE ${project}/src/tally/part.cpp "${tally_part}#include \"sync/part.h\"\n")
build_step(an_upward_include_in_a_file_fails_the_build
  REFUSES [=[tally/part.cpp:4: error: tally includes "sync/part.h" of the sync layer, above it (tally includes only common and tally)]=])
file(WRITE ${project}/src/tally/part.cpp "${tally_part}")
build_step(taken_out_again_it_builds PASSES)

file(WRITE ${project}/src/api/later.h "#include \"app/part.h\"\n")
build_step(an_upward_include_in_a_new_header_fails_the_build
  REFUSES [=[api/later.h:1: error: api includes "app/part.h" of the app layer, above it]=])
file(REMOVE ${project}/src/api/later.h)
build_step(the_new_header_removed_it_builds PASSES)

end_cases()
