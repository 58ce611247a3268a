# When Windows programs are built on Linux, ctest runs them through Wine, in a
# prefix kept inside the build tree and with Wine's debug output silenced.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX))
  return()
endif()

find_program(TESSAWELD_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
find_program(TESSAWELD_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/lib64/wine)
if(NOT TESSAWELD_WINE OR NOT TESSAWELD_WINESERVER)
  # Under CI a missing Wine is a failure, never a quiet skip.
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "Wine was not found: the Windows tests cannot run")
  endif()
  message(WARNING "Wine was not found: the Windows tests cannot run")
  return()
endif()

set(TESSAWELD_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

# The prefix is created once, before tests run in parallel: every test of a
# Windows program requires the fixtures named in TESSAWELD_TEST_FIXTURES.
if(TESSAWELD_TESTS)
  add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --init)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)
  set(TESSAWELD_TEST_FIXTURES wine)
endif()
