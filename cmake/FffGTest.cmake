# GoogleTest for every preset.
#
# fff_find_gtest(): makes GTest::gtest, GTest::gtest_main, GTest::gmock and
# GTest::gmock_main available. x86_64 builds use the system package; i386 and
# Windows builds (FFF_GTEST_FROM_SOURCE, set by their toolchain files) compile it
# from the sources Debian's googletest package installs, and only the parts a
# test links (EXCLUDE_FROM_ALL).
#
# fff_add_gtest(target [label...]): registers a GoogleTest program with CTest.
# Native builds list its tests at build time, one CTest test per case. Under
# Wine every case would cost a Wine start, so a cross build runs the program
# once as one test.

set(FFF_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for non-native builds")
option(FFF_GTEST_FROM_SOURCE "Build GoogleTest from FFF_GTEST_SOURCE_DIR" OFF)

macro(fff_find_gtest)
  if(NOT TARGET GTest::gtest)
    if(FFF_GTEST_FROM_SOURCE)
      if(NOT EXISTS ${FFF_GTEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest sources not found in ${FFF_GTEST_SOURCE_DIR} (scripts/bootstrap installs them)")
      endif()
      set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
      set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
      # GoogleTest's own CMake code predates the policies this project sets.
      set(CMAKE_POLICY_DEFAULT_CMP0048 NEW)
      add_subdirectory(${FFF_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
      foreach(_fff_t gtest gtest_main gmock gmock_main)
        if(TARGET ${_fff_t} AND NOT TARGET GTest::${_fff_t})
          add_library(GTest::${_fff_t} ALIAS ${_fff_t})
        endif()
      endforeach()
    else()
      find_package(GTest REQUIRED)
    endif()
    include(GoogleTest)
  endif()
endmacro()

function(fff_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    if(ARGN)
      set_tests_properties(${target} PROPERTIES LABELS "${ARGN}")
    endif()
  else()
    if(ARGN)
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARGN}")
    else()
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()
