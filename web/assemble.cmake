# SPDX-License-Identifier: MIT
# Puts the page's style sheet, its script and the worker script (the compiled
# program with its WebAssembly inlined) into the page's markup, so the page
# is one file that needs nothing else.
# The drinks view's style sheet and script go in beside the page's own, and
# the look the page shares with drinks.html before the page's style sheet.
#   cmake -DPAGE=page.html -DSTYLE=page.css "-DSCRIPT=converter.js;page.js" -DWORKER=worker.js
#         -DLOOK=../view/look.css -DVIEW_STYLE=../view/view.css -DVIEW_SCRIPT=../view/view.js
#         -DOUTPUT=drinkconv.html -P assemble.cmake

# Puts the text of `source` (one file, or a list of them one after another)
# in place of `placeholder`, which must occur in the page once. The text goes inside an element whose content the browser
# reads as raw text: the texts after `source` (in lower case) would end that
# element early, or change how the browser reads it, and must not occur in
# it. Nor may another placeholder, which a later insertion would replace.
function(insert placeholder source)
  set(text "")
  foreach(part IN LISTS source)
    file(READ "${part}" part_text)
    string(APPEND text "${part_text}")
  endforeach()
  string(TOLOWER "${text}" lowered)
  foreach(forbidden IN LISTS ARGN ITEMS "@drinkconv_")
    string(FIND "${lowered}" "${forbidden}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${source} holds \"${forbidden}\" at ${at}; it cannot go inside the page")
    endif()
  endforeach()
  string(FIND "${page}" "${placeholder}" first)
  string(FIND "${page}" "${placeholder}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${PAGE} must hold ${placeholder} once, to be replaced by ${source}")
  endif()
  string(REPLACE "${placeholder}" "${text}" page "${page}")
  set(page "${page}" PARENT_SCOPE)
endfunction()

file(READ "${PAGE}" page)
insert("@DRINKCONV_STYLE@" "${LOOK};${STYLE}" "</style")
insert("@DRINKCONV_VIEW_STYLE@" "${VIEW_STYLE}" "</style")
insert("@DRINKCONV_SCRIPT@" "${SCRIPT}" "</script" "<!--" "<script")
insert("@DRINKCONV_VIEW_SCRIPT@" "${VIEW_SCRIPT}" "</script" "<!--" "<script")
insert("@DRINKCONV_WORKER@" "${WORKER}" "</script" "<!--" "<script")
file(WRITE "${OUTPUT}" "${page}")
