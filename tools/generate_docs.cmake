cmake_minimum_required(VERSION 3.22)
# Runs the tool (TOOL: a list, the emulator first when there is one) as
# "vellora --generate KIND" and keeps its standard output in OUT.
list(FILTER TOOL EXCLUDE REGEX "^$")
execute_process(COMMAND ${TOOL} --generate ${KIND}
  OUTPUT_FILE ${OUT}.new RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT}.new)
  message(FATAL_ERROR "vellora --generate ${KIND} failed (${result}): ${errors}")
endif()
file(RENAME ${OUT}.new ${OUT})
