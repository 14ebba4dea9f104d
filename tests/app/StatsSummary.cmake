# --stats through the real binary: a short headless run and an offscreen screenshot of the main
# screen each write a whole, well-formed summary; a summary that cannot be written fails the run.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})

# Fails unless `json` holds a number at the given path that is at least `min` (and, when given,
# at most `max`).
function(expect_number json min max)
  string(JSON value ERROR_VARIABLE missing GET "${json}" ${ARGN})
  if(missing)
    message(FATAL_ERROR "summary has no ${ARGN}: ${missing}\n${json}")
  endif()
  if(NOT value MATCHES "^-?[0-9.eE+-]+$")
    message(FATAL_ERROR "summary's ${ARGN} is not a number: ${value}")
  endif()
  if(value LESS min OR (NOT max STREQUAL "" AND value GREATER max))
    message(FATAL_ERROR "summary's ${ARGN} is ${value}, outside [${min}, ${max}]")
  endif()
endfunction()

# The phase names of the summary's start-up list, in order, into `out`.
function(startup_phases json out)
  string(JSON count LENGTH "${json}" startup)
  set(names "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON name GET "${json}" startup ${i} phase)
      expect_number("${json}" 0 "" startup ${i} seconds)
      list(APPEND names "${name}")
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(expect_summary file min_frames)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "no summary at ${file}")
  endif()
  file(READ ${file} json)
  expect_number("${json}" ${min_frames} "" frames)
  foreach(key median p95 p99 worst)
    expect_number("${json}" 0 "" frame_ms ${key})
  endforeach()
  string(JSON median GET "${json}" frame_ms median)
  string(JSON p99 GET "${json}" frame_ms p99)
  string(JSON worst GET "${json}" frame_ms worst)
  if(median GREATER p99 OR p99 GREATER worst)
    message(FATAL_ERROR "percentiles out of order: median ${median}, p99 ${p99}, worst ${worst}")
  endif()
  foreach(phase update fixed layout render)
    expect_number("${json}" 0 1 share ${phase})
  endforeach()
  expect_number("${json}" 0.0001 1 share update)
  expect_number("${json}" 1000000 "" peak_memory_bytes)
  expect_number("${json}" 0.0001 "" startup_seconds)
  set(json "${json}" PARENT_SCOPE)
endfunction()

# A headless run of 2 s of game time: 120 frames at 60 a second.
set(headless ${DIR}/headless.json)
execute_process(COMMAND ${EXE} --headless --data-dir ${DIR}/save --seed 5 --run 2 --stats ${headless}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kettlemark --run --stats exited with ${rc}: ${err}")
endif()
expect_summary(${headless} 110)
startup_phases("${json}" phases)
if(NOT phases STREQUAL "content;scene")
  message(FATAL_ERROR "headless start-up phases are '${phases}', expected content;scene")
endif()

# An offscreen frame of the main screen: draws, so its start-up includes the first drawing.
set(shot ${DIR}/shot.json)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                ${EXE} --data-dir ${DIR}/save --seed 5 --screenshot ${DIR}/main.png --at 1
                --size 540x960 --stats ${shot}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kettlemark --screenshot --stats exited with ${rc}: ${err}")
endif()
expect_summary(${shot} 55)
startup_phases("${json}" phases)
if(NOT phases STREQUAL "content;scene;textures;first frame")
  message(FATAL_ERROR "screenshot start-up phases are '${phases}'")
endif()
# The main screen opens its location through the map during the first frames, so the very
# first drawing may find nothing new to decode; the phase is there and never negative.
string(JSON textures GET "${json}" startup 2 seconds)
if(textures LESS 0)
  message(FATAL_ERROR "the textures phase took ${textures} s")
endif()

# A summary that cannot be written is a failed run, said on standard error.
execute_process(COMMAND ${EXE} --headless --data-dir ${DIR}/save --run 0.1
                --stats ${DIR}/no-such-folder/stats.json
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "--stats")
  message(FATAL_ERROR "an unwritable --stats should exit with 1 and say so, got ${rc}: ${err}")
endif()
