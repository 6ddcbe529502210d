# The layer check on a small tree of its own: each case adds one file to
# the tree and expects the check to pass or to fail with a given text.
# Run with cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P.

cmake_minimum_required(VERSION 3.25)

# low at the bottom; dock on low, showing only dock/controller/; top on
# dock; media alone owns the vips headers.
set(rules "low|low|||||
media|media|||vips/||
dock|dock||low,media||dock|dock/controller
top|top||dock|||
")

# file|its text|what the check says ("" when it passes)
set(cases
  "top/a.cpp|#include \"dock/controller/controller.h\"|"
  "top/b.cpp|#include \"low/low.h\"|"
  "top/c.cpp|#include \"dock/render/layout.h\"|includes \"dock/render/layout.h\", which dock keeps private"
  "dock/render/d.cpp|#include \"dock/render/layout.h\"|"
  "dock/controller/e.cpp|#include \"dock/render/layout.h\"|"
  "low/f.cpp|#include \"top/top.h\"|src/low/f.cpp (low) includes \"top/top.h\" of top"
  "top/g.cpp|#include <vips/vips8>|includes <vips/vips8>, which only media may use"
  "dock/h.cpp|#include <vips/vips.h>|includes <vips/vips.h>, which only media may use"
  "media/i.cpp|#include <vips/vips8>|"
)

set(failed 0)
set(passed 0)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 text)
  list(LENGTH fields count)
  set(expected "")
  if(count GREATER 2)
    list(GET fields 2 expected)
  endif()
  set(src ${WORK}/src)
  file(REMOVE_RECURSE ${WORK})
  file(WRITE ${WORK}/rules.txt "${rules}")
  file(WRITE ${src}/${file} "${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${src} -DRULES=${WORK}/rules.txt -DSTAMP=${WORK}/stamp -P ${CHECK}
                  RESULT_VARIABLE rc ERROR_VARIABLE said OUTPUT_QUIET)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${said}")
  if(expected STREQUAL "")
    if(rc EQUAL 0 AND EXISTS ${WORK}/stamp)
      math(EXPR passed "${passed} + 1")
    else()
      message("FAILED ${file}: expected to pass, the check said: ${said}")
      math(EXPR failed "${failed} + 1")
    endif()
  else()
    string(FIND "${said}" "${expected}" at)
    if(NOT rc EQUAL 0 AND at GREATER -1 AND NOT EXISTS ${WORK}/stamp)
      math(EXPR passed "${passed} + 1")
    else()
      message("FAILED ${file}: expected \"${expected}\", the check said (${rc}): ${said}")
      math(EXPR failed "${failed} + 1")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

message("${passed} passed, ${failed} failed")
if(failed GREATER 0)
  message(FATAL_ERROR "the layer check answered wrongly")
endif()
