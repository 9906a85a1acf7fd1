# The checked-in cursor is the one curgen makes from the picture.
#   cmake -DCURGEN=... -DPICTURE=hand.txt -DCURSOR=hand.cur -DOUT=... -P check-cursor-file.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CURGEN} ${PICTURE} 16 16 ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "curgen failed on ${PICTURE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${CURSOR} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${CURSOR} is not what ${PICTURE} gives; regenerate it:\n"
    "  curgen ${PICTURE} 16 16 ${CURSOR}")
endif()
