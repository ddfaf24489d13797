# Warnings, -Werror and the sanitizers apply to every target of the project through one interface library.
add_library(quillset_flags INTERFACE)
if(MSVC)
  # Standard C++ as written (two-phase lookup, __cplusplus set), and sources read as UTF-8.
  target_compile_options(quillset_flags INTERFACE /W4 /permissive- /utf-8 /Zc:__cplusplus /bigobj)
  if(QUILLSET_WERROR)
    target_compile_options(quillset_flags INTERFACE /WX)
  endif()
else()
  target_compile_options(quillset_flags INTERFACE -Wall -Wextra -Wpedantic)
  # GCC 12 also warns when a designated initializer leaves members to their default initializers, which is
  # what designated initializers are for; later GCC releases and Clang do not.
  target_compile_options(quillset_flags INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)
  if(QUILLSET_WERROR)
    target_compile_options(quillset_flags INTERFACE -Werror)
  endif()
endif()
if(QUILLSET_SANITIZE)
  target_compile_options(quillset_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # A sanitizer's report needs the line tables only; without the rest of the debug information the build
  # takes a fifth less time.
  target_compile_options(quillset_flags INTERFACE -g1)
  target_link_options(quillset_flags INTERFACE -fsanitize=address,undefined)
endif()
# QT_NO_KEYWORDS keeps Qt's signals/slots macros away from libraries that use those words.
target_compile_definitions(quillset_flags INTERFACE QT_NO_KEYWORDS)
