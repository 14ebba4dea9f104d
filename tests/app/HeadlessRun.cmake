# Runs the game headless for 3 seconds of game time into a fresh data folder and checks that
# it exits cleanly and leaves a save file behind.
file(REMOVE_RECURSE ${DIR})
execute_process(COMMAND ${EXE} --headless --data-dir ${DIR} --seed 7 --run 3 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kettlemark --run exited with ${rc}: ${err}")
endif()
if(NOT EXISTS ${DIR}/save.txt)
  message(FATAL_ERROR "no save.txt after a headless run; log: ${err}")
endif()
execute_process(COMMAND ${EXE} --run -1 RESULT_VARIABLE rc2 OUTPUT_QUIET ERROR_QUIET)
if(NOT rc2 EQUAL 2)
  message(FATAL_ERROR "a bad --run value should exit with 2, got ${rc2}")
endif()
