# SPDX-License-Identifier: MIT
# The drinks view's scripts, in the order they go into a page: the page
# (web/) and drinks.html (drinks/) both build them in.
set(DRINKCONV_VIEW_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reader.js ${CMAKE_CURRENT_LIST_DIR}/index.js
    ${CMAKE_CURRENT_LIST_DIR}/view.js)
