# SPDX-License-Identifier: MIT
#
# Installing and packaging: the program, its manual page, the README, the
# sample database, and on Unix what a Debian package must carry. The Debian
# documents are made from LICENSE, CHANGELOG.md and project(VERSION), so each
# fact is written in one place only. Included last from CMakeLists.txt.

include(GNUInstallDirs)

set(DRINKCONV_CONTACT "drinkconv maintainers <maintainers@drinkconv.invalid>")

# No build or source path may end up in an object: two builds of one commit in
# two directories must give the same bytes (the build ID of a stripped program
# is a hash of its debug information too).
target_compile_options(drinkconv_options INTERFACE
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# --- Dates -------------------------------------------------------------------

# Days from 1970-01-01 to the given day of the Gregorian calendar.
function(drinkconv_days_since_epoch year month day out_days)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
    "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out_days} ${days} PARENT_SCOPE)
endfunction()

# The date of the given day at the given hour UTC, as Debian's changelog
# wants it (RFC 5322: "Sun, 20 Dec 2026 00:00:00 +0000").
function(drinkconv_rfc5322_date year month day hour out_date)
  drinkconv_days_since_epoch(${year} ${month} ${day} days)
  math(EXPR weekday "(${days} + 4) % 7")  # 1970-01-01 was a Thursday
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  math(EXPR day "${day}")  # no leading zero
  if(hour LESS 10)
    set(hour "0${hour}")
  endif()
  set(${out_date} "${weekday_name}, ${day} ${month_name} ${year} ${hour}:00:00 +0000" PARENT_SCOPE)
endfunction()

# --- The Debian changelog, from CHANGELOG.md ----------------------------------

# Turns the released sections of CHANGELOG.md ("## VERSION - YYYY-MM-DD",
# each a list of "- " items wrapped with a two-space indent) into a changelog
# in Debian's format, newest first; "Unreleased" is left out. Also returns the
# newest release's version and its date as seconds since the epoch. Debian
# wants each entry later than the one before it, so releases made on one day
# are an hour apart, the first of the day at midnight.
function(drinkconv_debian_changelog markdown_file out_text out_version out_epoch)
  file(READ ${markdown_file} text)
  string(REGEX MATCHALL "\n## [0-9][^ \n]* - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\n" headings "\n${text}")
  set(release_dates "")
  foreach(heading IN LISTS headings)
    string(REGEX MATCH "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]" release_date "${heading}")
    list(APPEND release_dates ${release_date})
  endforeach()
  set(release_index 0)
  set(result "")
  set(trailer "")
  set(newest_version "")
  set(newest_epoch "")
  set(in_release FALSE)
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR rest "${end} + 1")
      string(SUBSTRING "${text}" ${rest} -1 text)
    endif()
    string(REPLACE "`" "" line "${line}")

    if(line MATCHES "^## ")
      string(APPEND result "${trailer}")
      set(trailer "")
      set(in_release FALSE)
      if(line MATCHES "^## ([0-9][^ ]*) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        set(version ${CMAKE_MATCH_1})
        set(year ${CMAKE_MATCH_2})
        set(month ${CMAKE_MATCH_3})
        set(day ${CMAKE_MATCH_4})
        # The hour: how many older releases share this day.
        set(hour 0)
        list(LENGTH release_dates release_count)
        math(EXPR older "${release_index} + 1")
        while(older LESS release_count)
          list(GET release_dates ${older} older_date)
          if(older_date STREQUAL "${year}-${month}-${day}")
            math(EXPR hour "${hour} + 1")
          endif()
          math(EXPR older "${older} + 1")
        endwhile()
        math(EXPR release_index "${release_index} + 1")
        drinkconv_rfc5322_date(${year} ${month} ${day} ${hour} date)
        if(newest_version STREQUAL "")
          set(newest_version ${version})
          drinkconv_days_since_epoch(${year} ${month} ${day} days)
          math(EXPR newest_epoch "${days} * 86400 + ${hour} * 3600")
        endif()
        if(NOT result STREQUAL "")
          string(APPEND result "\n")
        endif()
        string(APPEND result "${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
        set(trailer "\n -- ${DRINKCONV_CONTACT}  ${date}\n")
        set(in_release TRUE)
      endif()
    elseif(NOT in_release OR line STREQUAL "")
      # Only the items of a release go in.
    elseif(line MATCHES "^### (.*)$")
      string(APPEND result "  ${CMAKE_MATCH_1}:\n")
    elseif(line MATCHES "^- (.*)$")
      string(APPEND result "  * ${CMAKE_MATCH_1}\n")
    else()
      string(STRIP "${line}" line)
      string(APPEND result "    ${line}\n")
    endif()
  endwhile()
  string(APPEND result "${trailer}")

  set(${out_text} "${result}" PARENT_SCOPE)
  set(${out_version} "${newest_version}" PARENT_SCOPE)
  set(${out_epoch} "${newest_epoch}" PARENT_SCOPE)
endfunction()

# --- The RPM changelog, from CHANGELOG.md --------------------------------------

# The released sections of CHANGELOG.md as an RPM %changelog, newest first:
# one entry per release, its items as "- " lines with their wrapped lines
# indented, the subheadings left out (an RPM changelog has none). rpmbuild
# wants each entry's weekday to be its date's, and the newest one's version
# and release to be the package's.
function(drinkconv_rpm_changelog markdown_file release out_text)
  file(STRINGS ${markdown_file} lines)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(result "")
  set(in_release FALSE)
  foreach(line IN LISTS lines)
    string(REPLACE "`" "" line "${line}")
    if(line MATCHES "^## ([0-9][^ ]*) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      math(EXPR month "${CMAKE_MATCH_3}")
      math(EXPR day "${CMAKE_MATCH_4}")
      drinkconv_days_since_epoch(${year} ${month} ${day} days)
      math(EXPR weekday "(${days} + 4) % 7")
      list(GET weekdays ${weekday} weekday_name)
      math(EXPR month_index "${month} - 1")
      list(GET months ${month_index} month_name)
      if(NOT result STREQUAL "")
        string(APPEND result "\n")
      endif()
      string(APPEND result
        "* ${weekday_name} ${month_name} ${day} ${year} ${DRINKCONV_CONTACT} - ${version}-${release}\n")
      set(in_release TRUE)
    elseif(line MATCHES "^## ")
      set(in_release FALSE)
    elseif(NOT in_release OR line STREQUAL "" OR line MATCHES "^### ")
      # Only the items of a release go in.
    elseif(line MATCHES "^- (.*)$")
      string(APPEND result "- ${CMAKE_MATCH_1}\n")
    else()
      string(STRIP "${line}" line)
      string(APPEND result "  ${line}\n")
    endif()
  endforeach()
  set(${out_text} "${result}" PARENT_SCOPE)
endfunction()

# --- The copyright file, from LICENSE ------------------------------------------

# Debian's machine-readable copyright format: the notice and the licence text
# as LICENSE has them. Debian calls the MIT licence "Expat".
function(drinkconv_debian_copyright license_file out_text)
  file(READ ${license_file} license)
  if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted.*)$")
    message(FATAL_ERROR "${license_file} is not the MIT licence with one copyright line")
  endif()
  set(holders "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" body)
  # Continuation lines start with a space; an empty line is written " .".
  string(REPLACE "\n\n" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body "${body}")
  set(${out_text}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${DRINKCONV_CONTACT}

Files: *
Copyright: ${holders}
License: Expat
 ${body}
" PARENT_SCOPE)
endfunction()

# --- Install rules ---------------------------------------------------------------

# Installed directories get the usual mode whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(WIN32)
  # One folder to unzip anywhere: the program beside its README, its licence
  # and the sample database. No manual page and no Debian documents there.
  install(TARGETS drinkconv RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES LICENSE DESTINATION .)
  endif()
  install(FILES examples/drinks1.dat examples/drinks2.dat examples/expected.out DESTINATION examples)
else()
  configure_file(doc/drinkconv.1.in drinkconv.1 @ONLY)
  install(TARGETS drinkconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md doc/drinks.schema.json DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES examples/drinks1.dat examples/drinks2.dat examples/expected.out
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  drinkconv_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md
    debian_changelog released_version release_epoch)
  if(NOT released_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CHANGELOG.md's newest release is '${released_version}', but "
      "project() says ${PROJECT_VERSION}: add a section '## ${PROJECT_VERSION} - YYYY-MM-DD'")
  endif()
  drinkconv_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE debian_copyright)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE)
  # file(CONFIGURE) rewrites a file only when its text changes, so nothing
  # that depends on it is rebuilt for nothing.
  file(CONFIGURE OUTPUT debian/changelog CONTENT "${debian_changelog}")
  file(CONFIGURE OUTPUT debian/copyright CONTENT "${debian_copyright}")

  # -n leaves out the name and time of the file, so the bytes depend only on
  # the text; -9 is what Debian asks of documentation.
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  set(compressed "")
  foreach(source IN ITEMS drinkconv.1 debian/changelog)
    add_custom_command(OUTPUT ${source}.gz
      COMMAND ${GZIP_EXECUTABLE} -9n --force --keep ${source}
      DEPENDS ${PROJECT_BINARY_DIR}/${source}
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      VERBATIM)
    list(APPEND compressed ${PROJECT_BINARY_DIR}/${source}.gz)
  endforeach()
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})

  install(FILES ${PROJECT_BINARY_DIR}/drinkconv.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Where each shell looks for a package's completion of a command: bash's
  # bash-completion when the command is first completed, zsh's compinit
  # (the file named after the function it defines) and fish when the
  # command is first completed.
  install(FILES completion/drinkconv.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME drinkconv)
  install(FILES completion/_drinkconv DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  install(FILES completion/drinkconv.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

  set(DRINKCONV_RPM_RELEASE 1)
  drinkconv_rpm_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${DRINKCONV_RPM_RELEASE} rpm_changelog)
  file(CONFIGURE OUTPUT rpm/changelog CONTENT "${rpm_changelog}")
endif()

# --- cpack -G DEB, RPM and TGZ, and cpack -G ZIP for Windows ------------------------

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The drinkconv project")
set(CPACK_PACKAGE_CONTACT "${DRINKCONV_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert a coded drinks database into a readable report")
# CPack keeps these line breaks as they are and indents each line by one
# space; an empty line becomes " .". Debian wants the lines within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "\
drinkconv reads a drinks database kept in two DOS text files, drinks1.dat
with coded records and drinks2.dat with one line of notes per drink, and
writes drinks.out, a report in which every code is replaced by its English
label: drink type, serving temperature, occasion and season.

Lines may end in CR LF or in a bare line feed, and a Ctrl-Z ends the text,
as DOS wrote them; the report has DOS line ends. A warning says when the
two files do not line up.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  # cpack -G ZIP gives drinkconv-VERSION-win64.zip.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  # The packages install under /usr; the archives hold the same tree from
  # its top (CPackProjectConfig.cmake), as drinkconv-VERSION-linux-CPU.tar.gz.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})

  # cpack -G RPM. The Requires come from rpmbuild's look at the program: the
  # C library alone. Only the folders the package brings are its own.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE ${DRINKCONV_RPM_RELEASE})
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
  set(CPACK_RPM_PACKAGE_URL "https://drinkconv.invalid/")
  set(CPACK_RPM_PACKAGE_SUMMARY "Convert a coded drinks database into a readable report")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm/changelog)
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/bash-completion /usr/share/bash-completion/completions
    /usr/share/zsh /usr/share/zsh/vendor-completions /usr/share/fish /usr/share/fish/vendor_completions.d)
  # No /usr/lib/.build-id links: the Debian package has none, and they
  # would be the only files of the package outside its own folders.
  # Its build time and every file's time are SOURCE_DATE_EPOCH's, and its
  # build host no machine's name, so that two builds give the same bytes.
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none\n%define packager ${DRINKCONV_CONTACT}
%define use_source_date_epoch_as_buildtime 1\n%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible")
endif()

# Read by cpack: CPackProjectConfig.cmake sets SOURCE_DATE_EPOCH, which dates
# every file in the package, from the last commit unless it is set already;
# CPackPreBuild.cmake gives the staged directories a mode free of the umask.
find_package(Git QUIET)
set(CPACK_DRINKCONV_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_DRINKCONV_GIT "${GIT_EXECUTABLE}")
set(CPACK_DRINKCONV_RELEASE_EPOCH "${release_epoch}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CPackPreBuild.cmake)
include(CPack)
