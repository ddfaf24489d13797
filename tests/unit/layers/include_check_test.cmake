# The include check of the layers over small made-up folders, a table of cases:
#   cmake -DCHECK=<QuillsetCheckIncludes.cmake> -DWORK=<folder> -DLAYERS=<layer,...> -DFRONT_ENDS=<folder,...>
#         -P include_check_test.cmake
# Each case writes its files, runs the check as the build does, and expects it to pass and write its stamp,
# or to fail without a stamp and name each refused include by file, line and layers.
cmake_minimum_required(VERSION 3.25)
foreach(variable CHECK WORK LAYERS FRONT_ENDS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "include_check_test.cmake needs -D${variable}=...")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/case_report.cmake)
file(REMOVE_RECURSE ${WORK})

# include_check_case(<case> FOLDER <folder> ALLOWED <folder,...> FILES <path> <text>... [REFUSALS <text>...])
function(include_check_case case)
  cmake_parse_arguments(PARSE_ARGV 1 each "" "FOLDER;ALLOWED" "FILES;REFUSALS")
  set(tree ${WORK}/${case})
  set(files ${each_FILES})
  while(files)
    list(POP_FRONT files path text)
    file(WRITE ${tree}/${path} "${text}")
  endwhile()
  set(stamp ${tree}/checked.stamp)
  execute_process(COMMAND ${CMAKE_COMMAND} -DFOLDER=${tree}/${each_FOLDER} -DNAME=${each_FOLDER}
                          -DALLOWED=${each_ALLOWED} -DPRODUCT_FOLDERS=${LAYERS},${FRONT_ENDS} -DLAYERS=${LAYERS}
                          -DSTAMP=${stamp} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(problems)
  if(each_REFUSALS)
    if(result EQUAL 0)
      list(APPEND problems "the check passed")
    endif()
    if(EXISTS ${stamp})
      list(APPEND problems "the check wrote its stamp")
    endif()
    foreach(refusal IN LISTS each_REFUSALS)
      string(FIND "${output}" "${tree}/${refusal}" at)
      if(at EQUAL -1)
        list(APPEND problems "it did not say: ${refusal}")
      endif()
    endforeach()
  else()
    if(NOT result EQUAL 0)
      list(APPEND problems "the check failed")
    endif()
    if(NOT EXISTS ${stamp})
      list(APPEND problems "the check wrote no stamp")
    endif()
  endif()
  report_case(${case} "${output}" ${problems})
endfunction()

include_check_case(upward_includes_in_two_files_each_named
  FOLDER tally ALLOWED common,tally
  FILES
    tally/reader.cpp [=[#include "tally/reader.h"

#include "common/text.h"
#include "api/kovra_api.h"
]=]
    tally/reader.h [=[#pragma once
#include "sync/sync_engine.h"
]=]
  REFUSALS
    [=[tally/reader.cpp:4: error: tally includes "api/kovra_api.h" of the api layer, above it (tally includes only common and tally)]=]
    [=[tally/reader.h:2: error: tally includes "sync/sync_engine.h" of the sync layer, above it]=]
)

include_check_case(angle_brackets_and_spaces_in_the_directive
  FOLDER sync ALLOWED common,tally,api,sync
  FILES
    sync/rules.h [=[#pragma once

#  include <app/settings_store.h>
]=]
  REFUSALS
    [=[sync/rules.h:3: error: sync includes "app/settings_store.h" of the app layer, above it]=]
)

include_check_case(a_layer_never_includes_a_front_end
  FOLDER ui ALLOWED common,tally,api,sync,app,ui
  FILES
    ui/screen.cpp [=[#include "ui/screen.h"
#include "cli/terminal.h"
]=]
  REFUSALS
    [=[ui/screen.cpp:2: error: ui includes "cli/terminal.h" of the front end cli (ui includes only common, tally, api, sync, app and ui)]=]
)

include_check_case(its_own_layer_those_below_and_what_is_no_layer
  FOLDER app ALLOWED common,tally,api,sync,app
  FILES
    app/controller.cpp [=[#include "app/controller.h"

#include "api/kovra_api.h"
#include "common/task.h"
#include "controller_parts.h"
#include "kovra_sim/server.h"
#include "sync/sync_engine.h"

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

// A comment may name "ui/theme.h", and so may a string: "#include \"ui/theme.h\""
]=]
)

end_cases()
