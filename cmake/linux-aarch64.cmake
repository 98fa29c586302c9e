# SPDX-License-Identifier: MIT
# Linux on aarch64, under qemu-user.
set(drinkconv_cpu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
