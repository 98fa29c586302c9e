# SPDX-License-Identifier: MIT
# Tests of a Windows build run under Wine, in a prefix inside the build
# directory. The build makes the prefix once (its first start takes some
# seconds), before any test program is started to list its tests; a test
# run keeps one Wine server alive from its first test to its last, instead
# of one starting and stopping around every test. The windows test preset
# runs a failed test once more: Wine's loader now and then ends at start,
# before the test program runs, when several start at once.
set(wine_environment env WINEPREFIX=${DRINKCONV_WINE_PREFIX} WINEDEBUG=-all)

add_custom_command(
  OUTPUT ${DRINKCONV_WINE_PREFIX}/system.reg
  COMMAND ${wine_environment} ${DRINKCONV_WINE_LOADER} wineboot -i
  COMMAND ${wine_environment} ${DRINKCONV_WINE_SERVER} -w
  COMMENT "Making the Wine prefix for the tests"
  VERBATIM)
add_custom_target(wine_prefix DEPENDS ${DRINKCONV_WINE_PREFIX}/system.reg)

# A server left from the build is replaced by one that stays until the
# cleanup stops it, and Wine's own services are started at once, beside it.
# Both live on after this test and must not hold its output open, or CTest
# would wait for them; they would otherwise start with the first test and
# hold that one's output.
add_test(NAME wine_server_start
  COMMAND ${wine_environment} sh -c
          "\"$0\" -k 2>/dev/null; \"$0\" -w; \"$0\" -p </dev/null >/dev/null 2>&1 && \"$1\" wineboot </dev/null >/dev/null 2>&1"
          ${DRINKCONV_WINE_SERVER} ${DRINKCONV_WINE_LOADER})
add_test(NAME wine_server_stop COMMAND ${wine_environment} ${DRINKCONV_WINE_SERVER} -k)
set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine_server)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server)
