# SPDX-License-Identifier: MIT
# Puts the worker script (the compiled program with its WebAssembly inlined)
# into the page, so the page is one file that needs nothing else.
#   cmake -DPAGE=page.html -DWORKER=worker.js -DOUTPUT=drinkconv.html -P assemble.cmake
file(READ "${PAGE}" page)
file(READ "${WORKER}" worker)
# The worker sits inside a <script> element: text that would end the element
# early, or change how the browser reads it, must not occur in it.
string(TOLOWER "${worker}" lowered)
foreach(forbidden "</script" "<!--" "<script")
  string(FIND "${lowered}" "${forbidden}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${WORKER} holds \"${forbidden}\" at ${at}; it cannot go inside the page")
  endif()
endforeach()
string(FIND "${page}" "@DRINKCONV_WORKER@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no @DRINKCONV_WORKER@ to replace")
endif()
string(REPLACE "@DRINKCONV_WORKER@" "${worker}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
