# Windows programs of a cross build run under Wine: tests, gtest discovery and
# custom commands that run a target all go through build/<preset>/wine-run.sh.
# It keeps Wine quiet (WINEDEBUG=-all), uses a prefix inside the build tree so
# ~/.wine is never touched, creates that prefix once (the first start is slow),
# and puts the DLL's directory on Wine's search path.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
  return()
endif()

find_program(FFF_WINE wine)
if(NOT FFF_WINE)
  message(WARNING "wine not found: Windows tests will fail to run (scripts/bootstrap installs it)")
  set(FFF_WINE wine)
endif()
get_filename_component(_fff_wine_dir ${FFF_WINE} DIRECTORY)
find_program(FFF_WINESERVER NAMES wineserver HINTS ${_fff_wine_dir} /usr/lib/wine)
if(NOT FFF_WINESERVER)
  set(FFF_WINESERVER wineserver)
endif()

set(FFF_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# Directories holding the DLLs the programs load (Wine's PATH, ';'-separated).
set(FFF_WINEPATH "Z:${CMAKE_BINARY_DIR}/src")
string(REPLACE "/" "\\\\" FFF_WINEPATH "${FFF_WINEPATH}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
