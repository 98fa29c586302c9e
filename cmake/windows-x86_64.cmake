# SPDX-License-Identifier: MIT
# Windows on x86-64, cross-built with Debian's MinGW-w64 (the POSIX-threads
# flavour, which GoogleTest needs) and tested under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program of the build links statically, so that it runs from any
# folder with no DLLs beside it, and so do the tests under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine runs the tests, from a prefix of the build's own (made once by the
# build, see tests/CMakeLists.txt); its loader is not on PATH in Debian.
set(DRINKCONV_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "Wine's loader for 64-bit programs")
set(DRINKCONV_WINE_SERVER /usr/lib/wine/wineserver CACHE FILEPATH "Wine's server")
set(DRINKCONV_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "The Wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${DRINKCONV_WINE_PREFIX} WINEDEBUG=-all ${DRINKCONV_WINE_LOADER})
