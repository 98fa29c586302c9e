# SPDX-License-Identifier: MIT
#
# Read by cpack before it builds a package. A package's timestamps come from
# SOURCE_DATE_EPOCH: unless the caller set it, it is the time of the last
# commit, or outside a git checkout the date of the newest release in
# CHANGELOG.md, so that two builds of one commit give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  if(CPACK_DRINKCONV_GIT)
    execute_process(
      COMMAND ${CPACK_DRINKCONV_GIT} -C ${CPACK_DRINKCONV_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE epoch
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch "${CPACK_DRINKCONV_RELEASE_EPOCH}")
  endif()
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  endif()
endif()

# The archives hold the installed tree from its top (bin/, share/), to be
# run where it is unpacked or unpacked into /usr/local or ~/.local.
if(CPACK_GENERATOR MATCHES "^(TGZ|TXZ|TBZ2|ZIP)$" AND NOT CPACK_SYSTEM_NAME STREQUAL "win64")
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
