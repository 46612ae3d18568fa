# Takes the picture of every state the screenshot tool lists in its help, each into PICTURES/<state>.png,
# and fails on a picture not written or empty. Asking for help, or for a state or argument the tool does not
# know, must write nothing: those calls run in an empty folder that must stay empty.
#
#   cmake -DTOOL=quillex_screenshot -DPICTURES=folder -P check_states.cmake

set(empty "${PICTURES}/calls")
file(REMOVE_RECURSE "${empty}")
file(MAKE_DIRECTORY "${empty}")

# A call that writes nothing: its exit status and whether the usage went to the expected stream.
function(expect_no_picture status stream)
  execute_process(COMMAND "${TOOL}" ${ARGN} WORKING_DIRECTORY "${empty}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL status)
    message(FATAL_ERROR "'${ARGN}' exits with ${rc}, not ${status}:\n${out}${err}")
  endif()
  if(NOT "${${stream}}" MATCHES "usage: quillex_screenshot")
    message(FATAL_ERROR "'${ARGN}' does not print the usage on ${stream}:\n${out}${err}")
  endif()
  file(GLOB_RECURSE left "${empty}/*")
  if(left)
    message(FATAL_ERROR "'${ARGN}' wrote ${left}")
  endif()
  if(status EQUAL 0)
    set(usage "${out}" PARENT_SCOPE)
  endif()
endfunction()

expect_no_picture(0 out --help)
expect_no_picture(0 out -h --out "${empty}/help.png")
expect_no_picture(2 err --state nowhere --out "${empty}/nowhere.png")
expect_no_picture(2 err --shape family)
expect_no_picture(2 err --state)
expect_no_picture(2 err --size 12 --out "${empty}/size.png")
expect_no_picture(2 err --palette pink --out "${empty}/palette.png")
expect_no_picture(0 out --state family --help)

string(REGEX MATCH "States:\n.*" listed "${usage}")
string(REGEX MATCHALL "\n  [a-z-]+" names "${listed}")
if(NOT names)
  message(FATAL_ERROR "the help lists no state:\n${usage}")
endif()
foreach(name IN LISTS names)
  string(STRIP "${name}" state)
  set(picture "${PICTURES}/${state}.png")
  file(REMOVE "${picture}")
  execute_process(COMMAND "${TOOL}" --state ${state} --out "${picture}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(size 0)
  if(EXISTS "${picture}")
    file(SIZE "${picture}" size)
  endif()
  if(NOT rc EQUAL 0 OR NOT size GREATER 0)
    message(FATAL_ERROR "the state ${state} exits with ${rc} and a picture of ${size} bytes:\n${out}${err}")
  endif()
  message(STATUS "${state}: ${size} bytes")
endforeach()
