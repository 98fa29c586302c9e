# SPDX-License-Identifier: MIT
#
# Run by cpack once the files are staged and before they are packed. cpack
# and the install rules create directories under the caller's umask, and a
# package must not depend on it: every directory gets the usual mode.
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(APPEND directories "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(path IN LISTS directories)
  if(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
