# cmake -DFOLDER=<folder> -DNAME=<its name> -DALLOWED=<folder,...> -DPRODUCT_FOLDERS=<folder,...>
#       -DLAYERS=<layer,...> [-DSTAMP=<file>] -P QuillsetCheckIncludes.cmake
# Fails, naming the file, the line and both layers, when a .h or .cpp file under FOLDER includes a header
# of one of PRODUCT_FOLDERS that is not ALLOWED: the include of a layer above, or of a front end. Includes
# of the folder's own files by their bare name, of the simulators, the tests' helpers and the libraries are
# not the layers' business. Writes STAMP when every include is in order.
cmake_minimum_required(VERSION 3.25)
foreach(variable FOLDER NAME ALLOWED PRODUCT_FOLDERS LAYERS)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "QuillsetCheckIncludes.cmake needs -D${variable}=...")
  endif()
endforeach()
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" product_folders "${PRODUCT_FOLDERS}")
string(REPLACE "," ";" layers "${LAYERS}")
string(REPLACE "," ", " layer_order "${LAYERS}")
# "common, tally and api", for the messages.
set(allowed_text "${allowed}")
list(POP_BACK allowed_text last)
list(JOIN allowed_text ", " allowed_text)
if(allowed_text)
  string(APPEND allowed_text " and ")
endif()
string(APPEND allowed_text "${last}")

# An include directive names its header in quotes or angle brackets; the folder is what comes before the
# first slash.
set(directive "^[ \t]*#[ \t]*include[ \t]*[\"<](([A-Za-z0-9_]+)/[^\">]*)[\">]")

file(GLOB_RECURSE sources ${FOLDER}/*.h ${FOLDER}/*.cpp)
list(SORT sources)
set(refusals)
foreach(source IN LISTS sources)
  file(STRINGS ${source} includes REGEX "${directive}" ENCODING UTF-8)
  foreach(include IN LISTS includes)
    string(REGEX MATCH "${directive}" matched "${include}")
    set(header ${CMAKE_MATCH_1})
    set(folder ${CMAKE_MATCH_2})
    if(NOT folder IN_LIST product_folders OR folder IN_LIST allowed)
      continue()
    endif()
    # The line number, counted only for a refused include: the newlines before the directive's text.
    file(READ ${source} text)
    string(FIND "${text}" "${include}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines line)
    math(EXPR line "${line} + 1")
    if(folder IN_LIST layers)
      set(what "of the ${folder} layer, above it")
    else()
      set(what "of the front end ${folder}")
    endif()
    list(APPEND refusals "${source}:${line}: error: ${NAME} includes \"${header}\" ${what} (${NAME} includes only ${allowed_text})")
  endforeach()
endforeach()

# Each refusal on a line of its own as compilers write theirs, so that editors take the reader to it.
if(refusals)
  foreach(refusal IN LISTS refusals)
    message(NOTICE "${refusal}")
  endforeach()
  list(LENGTH refusals count)
  message(FATAL_ERROR "${NAME}: ${count} include(s) against the layers. The layers, lowest first, are "
                      "${layer_order}; each includes only itself and the layers below it, and none includes "
                      "a front end.")
endif()
if(DEFINED STAMP)
  file(TOUCH ${STAMP})
endif()
