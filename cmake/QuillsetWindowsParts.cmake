# The program's Windows parts that need no Qt, each a list of files under src/. The program's build takes
# them from here, and scripts/windows-host-check compiles each on its own with its tests; run as a script
# (cmake -P), this file prints the lists for it as shell arrays: title_bar=(src/host/... ...).
set(quillset_windows_parts title_bar console arguments run_key dll_search file_lock)
set(quillset_windows_title_bar host/title_bar_theme.cpp host/title_bar_theme_windows.cpp)
set(quillset_windows_console host/console.cpp host/console_windows.cpp)
set(quillset_windows_arguments host/arguments_windows.cpp)
set(quillset_windows_run_key host/run_key.cpp host/run_key_windows.cpp)
set(quillset_windows_dll_search host/dll_search_windows.cpp)
set(quillset_windows_file_lock app/file_lock.cpp app/file_lock_windows.cpp)

# quillset_windows_sources(<variable> <part>...): the parts' files, as paths from the top of the tree.
function(quillset_windows_sources variable)
  set(files)
  foreach(part IN LISTS ARGN)
    foreach(file IN LISTS quillset_windows_${part})
      list(APPEND files ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/${file})
    endforeach()
  endforeach()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(part IN LISTS quillset_windows_parts)
    list(TRANSFORM quillset_windows_${part} PREPEND src/ OUTPUT_VARIABLE files)
    list(JOIN files " " line)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${part}=(${line})")
  endforeach()
endif()
