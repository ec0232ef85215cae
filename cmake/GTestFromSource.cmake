# GoogleTest for cross builds, compiled from Debian's sources (package
# `googletest`, in /usr/src/googletest), with the targets that
# find_package(GTest) gives a native build: GTest::gtest, GTest::gtest_main,
# GTest::gmock and GTest::gmock_main.
set(TARNO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${TARNO_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${TARNO_GTEST_SOURCE} (Debian package googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# The programs link the C++ runtime statically; so does GoogleTest.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${TARNO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)

foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

# Tests are listed by running the test programs, which needs Wine and a
# display: that is done when CTest runs, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
