# Runs the quorvane host on example data and compares what it prints, byte for
# byte once Windows line ends are made Unix ones, with the Linux build's output
# committed beside this script. Numbers are printed as the shortest decimal
# that reads back to the same double, so equal text means equal bits.
# Arguments (lists separated by |):
#   -DEMULATOR=<wine and its environment, or empty> -DPROGRAM=<quorvane>
#   -DARGS=<arguments> -DEXPECTED=<file> -DWORKING_DIRECTORY=<dir>
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${emulator} ${PROGRAM} ${args}
                WORKING_DIRECTORY ${WORKING_DIRECTORY}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${args} exited with ${rc}:\n${errors}")
endif()
string(REPLACE "\r\n" "\n" output "${output}")
file(READ ${EXPECTED} expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} ${args} printed\n${output}\nexpected (${EXPECTED}):\n${expected}")
endif()
list(JOIN args " " args)
message(STATUS "${PROGRAM} ${args}: output identical to ${EXPECTED}")
