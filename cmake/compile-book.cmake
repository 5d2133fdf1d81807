# Compiles one opening book for the build: runs PROGRAM --makebook PGN BOOK PLY
# and shows only its summary line. The default book must hold every move of
# its source, so a game the compiler could not read to its end stops the build.
foreach(var PROGRAM PGN BOOK PLY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compile-book.cmake needs -D${var}=...")
  endif()
endforeach()
get_filename_component(dir ${BOOK} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${PROGRAM} --makebook ${PGN} ${BOOK} ${PLY}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${BOOK})
  message(FATAL_ERROR "Compiling ${BOOK} failed (${rc}):\n${err}")
endif()
if("${out}${err}" MATCHES "Skipping the rest of game[^\n]*")
  file(REMOVE ${BOOK})
  message(FATAL_ERROR "Compiling ${BOOK}: a game was not read to its end: ${CMAKE_MATCH_0}")
endif()
string(REGEX MATCH "[^\n]+\n?$" summary "${out}")
string(STRIP "${summary}" summary)
message(STATUS "${summary}")
