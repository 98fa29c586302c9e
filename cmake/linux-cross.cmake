# SPDX-License-Identifier: MIT
# Linux on another processor, cross-built with Debian's
# g++-CPU-linux-gnu and tested under qemu-user, which every test command
# starts explicitly (no binfmt_misc needed). The toolchain file of each
# processor sets drinkconv_cpu and includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${drinkconv_cpu})

set(CMAKE_C_COMPILER ${drinkconv_cpu}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${drinkconv_cpu}-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${drinkconv_cpu}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${drinkconv_cpu} -L /usr/${drinkconv_cpu}-linux-gnu)
