# SPDX-License-Identifier: MIT
# The end-to-end runner of a cross build: the same tests, built for this
# machine in a build tree of their own, run against the target's program
# through the emulator. The runner takes both from its environment.
include(ExternalProject)

set(host_build ${PROJECT_BINARY_DIR}/host)
ExternalProject_Add(host_end_to_end
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${host_build}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRINKCONV_WERROR=${DRINKCONV_WERROR}
  # A build of its own beside this one, with two jobs of its own, not the
  # make jobserver of this build.
  BUILD_COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS
                ${CMAKE_COMMAND} --build ${host_build} --target end_to_end_test --parallel 2
  BUILD_BYPRODUCTS ${host_build}/tests/end_to_end_test
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)
add_dependencies(host_end_to_end drinkconv)

list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
# One test: its output names each case.
add_test(NAME end_to_end COMMAND ${host_build}/tests/end_to_end_test)
set_tests_properties(end_to_end PROPERTIES
  ENVIRONMENT "DRINKCONV_PROGRAM=$<TARGET_FILE:drinkconv>;DRINKCONV_EMULATOR=${emulator}"
  FIXTURES_REQUIRED "${DRINKCONV_TEST_FIXTURES}")
