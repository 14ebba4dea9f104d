# Converts one SVG to PNG and rewrites it with unfiltered rows (kettlemark-art), which decode
# faster at start-up; on failure removes any partial output and stops the build with the
# source file's name and the tool's message.
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${RSVG} --format=png --output=${OUT} ${IN}
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT})
  file(REMOVE ${OUT})
  string(STRIP "${err}" err)
  message(FATAL_ERROR "${NAME}: cannot be rasterised (rsvg-convert exit ${rc}): ${err}")
endif()
if(RECODE)
  execute_process(COMMAND ${RECODE} ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    file(REMOVE ${OUT})
    string(STRIP "${err}" err)
    message(FATAL_ERROR "${NAME}: its PNG cannot be rewritten (kettlemark-art exit ${rc}): ${err}")
  endif()
endif()
