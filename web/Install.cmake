# SPDX-License-Identifier: MIT
# A page built by the web preset goes with the native program, into
# share/drinkconv/ of the installed tree and of the Debian package, and
# beside drinkconv.exe in the Windows zip, where a double click opens it:
#   cmake -S . -B build-release -DDRINKCONV_WEB_PAGE=$PWD/build-web/drinkconv.html
include(GNUInstallDirs)
set(DRINKCONV_WEB_PAGE "" CACHE FILEPATH "A drinkconv.html from the web preset, installed with the program")
if(DRINKCONV_WEB_PAGE)
  if(NOT EXISTS "${DRINKCONV_WEB_PAGE}")
    message(FATAL_ERROR "DRINKCONV_WEB_PAGE is ${DRINKCONV_WEB_PAGE}, which does not exist; build the web preset first")
  endif()
  if(WIN32)
    set(page_destination .)
  else()
    set(page_destination ${CMAKE_INSTALL_DATADIR}/drinkconv)
  endif()
  install(FILES "${DRINKCONV_WEB_PAGE}" DESTINATION ${page_destination} RENAME drinkconv.html)
endif()
