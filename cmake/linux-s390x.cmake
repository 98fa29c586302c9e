# SPDX-License-Identifier: MIT
# Linux on s390x (big-endian), under qemu-user.
set(drinkconv_cpu s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
