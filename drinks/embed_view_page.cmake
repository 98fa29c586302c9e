# SPDX-License-Identifier: MIT
# Builds the C++ source that holds drinks.html around its title and its
# records: the page TEMPLATE with the view's LOOK, STYLE and SCRIPT put in,
# split where the title goes (twice) and where the records go, as string
# literals in OUTPUT, with the CR LF line ends of the file the program
# writes.
#
#   cmake -DTEMPLATE=... -DLOOK=... -DSTYLE=... -DSCRIPT=... -DOUTPUT=... -P embed_view_page.cmake
file(READ ${TEMPLATE} page)
file(READ ${LOOK} look)
file(READ ${STYLE} style)
# SCRIPT may be a list of files, put in one after another.
set(script "")
foreach(part IN LISTS SCRIPT)
  file(READ ${part} part_text)
  string(APPEND script "${part_text}")
endforeach()

# What would end its element early.
foreach(part look style script)
  string(TOLOWER "${${part}}" lower)
  foreach(forbidden "</style" "</script" "<!--" "@title@" "@records@")
    string(FIND "${lower}" "${forbidden}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the view's ${part} holds '${forbidden}', which would end it early or be replaced")
    endif()
  endforeach()
endforeach()

foreach(placeholder @VIEW_LOOK@ @VIEW_STYLE@ @VIEW_SCRIPT@ @RECORDS@)
  string(FIND "${page}" "${placeholder}" first)
  string(FIND "${page}" "${placeholder}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${TEMPLATE} must hold ${placeholder} once")
  endif()
endforeach()
string(REPLACE "@VIEW_LOOK@" "${look}" page "${page}")
string(REPLACE "@VIEW_STYLE@" "${style}" page "${page}")
string(REPLACE "@VIEW_SCRIPT@" "${script}" page "${page}")

# The program writes the title in <title> and in the heading, then the
# records: the page is cut at each, in that order.
string(FIND "${page}" "@TITLE@" first_title)
string(FIND "${page}" "@TITLE@" last_title REVERSE)
string(FIND "${page}" "@RECORDS@" records_at)
if(first_title EQUAL -1 OR first_title EQUAL last_title OR records_at LESS last_title)
  message(FATAL_ERROR "${TEMPLATE} must hold @TITLE@ twice, then @RECORDS@")
endif()
math(EXPR heading_at "${first_title} + 7")
math(EXPR heading_length "${last_title} - ${heading_at}")
math(EXPR start_at "${last_title} + 7")
math(EXPR start_length "${records_at} - ${start_at}")
math(EXPR end_at "${records_at} + 9")
string(SUBSTRING "${page}" 0 ${first_title} head)
string(SUBSTRING "${page}" ${heading_at} ${heading_length} heading)
string(FIND "${heading}" "@TITLE@" third)
if(NOT third EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} must hold @TITLE@ twice")
endif()
string(SUBSTRING "${page}" ${start_at} ${start_length} start)
string(SUBSTRING "${page}" ${end_at} -1 end)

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
literals("${head}" head_parts)
literals("${heading}" heading_parts)
literals("${start}" start_parts)
literals("${end}" end_parts)

file(WRITE ${OUTPUT}.new
  "// Made by drinks/embed_view_page.cmake from ${TEMPLATE}: do not edit.\n"
  "#include \"drinks/view_page.hpp\"\n\n"
  "#include <iterator>\n\n"
  "namespace drinks {\n\n"
  "namespace {\n\n"
  "constexpr std::string_view head_parts[] = {\n${head_parts}};\n\n"
  "constexpr std::string_view heading_parts[] = {\n${heading_parts}};\n\n"
  "constexpr std::string_view start_parts[] = {\n${start_parts}};\n\n"
  "constexpr std::string_view end_parts[] = {\n${end_parts}};\n\n"
  "}  // namespace\n\n"
  "const PageText view_page_head = {head_parts, std::size(head_parts)};\n"
  "const PageText view_page_heading = {heading_parts, std::size(heading_parts)};\n"
  "const PageText view_page_start = {start_parts, std::size(start_parts)};\n"
  "const PageText view_page_end = {end_parts, std::size(end_parts)};\n\n"
  "}  // namespace drinks\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
