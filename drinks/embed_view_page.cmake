# SPDX-License-Identifier: MIT
# Builds the C++ source that holds drinks.html around its records: the
# page TEMPLATE with the view's STYLE and SCRIPT put in, split where the
# records go, as string literals in OUTPUT, with the CR LF line ends of
# the file the program writes.
#
#   cmake -DTEMPLATE=... -DSTYLE=... -DSCRIPT=... -DOUTPUT=... -P embed_view_page.cmake
file(READ ${TEMPLATE} page)
file(READ ${STYLE} style)
file(READ ${SCRIPT} script)

# What would end its element early.
foreach(part style script)
  string(TOLOWER "${${part}}" lower)
  foreach(forbidden "</style" "</script" "<!--")
    string(FIND "${lower}" "${forbidden}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the view's ${part} holds '${forbidden}', which would end it early")
    endif()
  endforeach()
endforeach()

foreach(placeholder @VIEW_STYLE@ @VIEW_SCRIPT@ @RECORDS@ @JSON_NAME@)
  string(FIND "${page}" "${placeholder}" first)
  string(FIND "${page}" "${placeholder}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${TEMPLATE} must hold ${placeholder} once")
  endif()
endforeach()
string(REPLACE "@VIEW_STYLE@" "${style}" page "${page}")
string(REPLACE "@VIEW_SCRIPT@" "${script}" page "${page}")
# The program writes the records, then the name of drinks.json, which the
# view's "Open a saved ..." gives.
string(FIND "${page}" "@RECORDS@" at)
string(FIND "${page}" "@JSON_NAME@" name_at)
if(name_at LESS at)
  message(FATAL_ERROR "${TEMPLATE} must name drinks.json after the records")
endif()
string(SUBSTRING "${page}" 0 ${at} start)
math(EXPR after "${at} + 9")
math(EXPR middle_length "${name_at} - ${after}")
string(SUBSTRING "${page}" ${after} ${middle_length} middle)
math(EXPR after_name "${name_at} + 11")
string(SUBSTRING "${page}" ${after_name} -1 end)

# The parts of `text` as string literals of at most 16,000 bytes of the
# page (ISO C++ asks compilers to take 65,536 bytes in one, and clang warns
# past that), each line a literal of its own, ended by CR LF: the page is
# kept as the program writes it, so that it is written as it stands.
function(literals text out)
  set(parts "")
  string(LENGTH "${text}" left)
  set(at 0)
  while(left GREATER 0)
    string(SUBSTRING "${text}" ${at} 16000 part)
    string(REPLACE "\\" "\\\\" part "${part}")
    string(REPLACE "\"" "\\\"" part "${part}")
    # No two question marks may be taken for a trigraph.
    string(REPLACE "?" "\\?" part "${part}")
    string(REPLACE "\n" "\\r\\n\"\n     \"" part "${part}")
    string(APPEND parts "    \"${part}\",\n")
    math(EXPR at "${at} + 16000")
    math(EXPR left "${left} - 16000")
  endwhile()
  set(${out} "${parts}" PARENT_SCOPE)
endfunction()
literals("${start}" start_parts)
literals("${middle}" middle_parts)
literals("${end}" end_parts)

file(WRITE ${OUTPUT}.new
  "// Made by drinks/embed_view_page.cmake from ${TEMPLATE}: do not edit.\n"
  "#include \"drinks/view_page.hpp\"\n\n"
  "#include <iterator>\n\n"
  "namespace drinks {\n\n"
  "namespace {\n\n"
  "constexpr std::string_view start_parts[] = {\n${start_parts}};\n\n"
  "constexpr std::string_view middle_parts[] = {\n${middle_parts}};\n\n"
  "constexpr std::string_view end_parts[] = {\n${end_parts}};\n\n"
  "}  // namespace\n\n"
  "const PageText view_page_start = {start_parts, std::size(start_parts)};\n"
  "const PageText view_page_middle = {middle_parts, std::size(middle_parts)};\n"
  "const PageText view_page_end = {end_parts, std::size(end_parts)};\n\n"
  "}  // namespace drinks\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
