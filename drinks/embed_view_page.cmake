# SPDX-License-Identifier: MIT
# Builds the C++ source that holds drinks.html around its records: the
# page TEMPLATE with the view's STYLE and SCRIPT put in, split where the
# records go, as two raw string literals in OUTPUT.
#
#   cmake -DTEMPLATE=... -DSTYLE=... -DSCRIPT=... -DOUTPUT=... -P embed_view_page.cmake
file(READ ${TEMPLATE} page)
file(READ ${STYLE} style)
file(READ ${SCRIPT} script)

# What would end its element early, or the literal that holds it.
set(delimiter "drinkconvpage")
foreach(part style script)
  string(TOLOWER "${${part}}" lower)
  foreach(forbidden "</style" "</script" "<!--" ")${delimiter}\"")
    string(FIND "${lower}" "${forbidden}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the view's ${part} holds '${forbidden}', which would end it early")
    endif()
  endforeach()
endforeach()

foreach(placeholder @VIEW_STYLE@ @VIEW_SCRIPT@ @RECORDS@)
  string(FIND "${page}" "${placeholder}" first)
  string(FIND "${page}" "${placeholder}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${TEMPLATE} must hold ${placeholder} once")
  endif()
endforeach()
string(REPLACE "@VIEW_STYLE@" "${style}" page "${page}")
string(REPLACE "@VIEW_SCRIPT@" "${script}" page "${page}")
string(FIND "${page}" "@RECORDS@" at)
string(SUBSTRING "${page}" 0 ${at} start)
math(EXPR after "${at} + 9")
string(SUBSTRING "${page}" ${after} -1 end)

file(WRITE ${OUTPUT}.new
  "// Made by drinks/embed_view_page.cmake from ${TEMPLATE}: do not edit.\n"
  "#include \"drinks/view_page.hpp\"\n\n"
  "namespace drinks {\n\n"
  "const std::string_view view_page_start = R\"${delimiter}(${start})${delimiter}\";\n\n"
  "const std::string_view view_page_end = R\"${delimiter}(${end})${delimiter}\";\n\n"
  "}  // namespace drinks\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
