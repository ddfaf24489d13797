# What a Windows program of the project needs beside it, as there is no windeployqt for Qt 6.4 on this
# machine: the Qt libraries, the plug-ins Qt loads at run time, curl and the compiler's runtime. Every
# program is built into one folder, bin/, which gets these files too, so that the tests run in place.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The compiler's runtime, which libstdc++ and the thread library of the posix thread model need.
set(quillset_compiler_runtime)
foreach(library libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The compiler's ${library} was not found")
  endif()
  get_filename_component(found "${found}" REALPATH)
  list(APPEND quillset_compiler_runtime "${found}")
endforeach()

# The libraries beside the program: Qt's, curl's and the compiler's. Qt Concurrent is left out: its part that
# the program uses is all templates, so the program does not load its library.
set(quillset_program_libraries
  $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> $<TARGET_FILE:Qt6::Network>
  $<TARGET_FILE:Qt6::Sql> $<TARGET_FILE:CURL::libcurl>
  ${quillset_compiler_runtime}
)
