# One object library per source folder: every .cpp below the folder except those under a
# tests/ folder. The folder's tests/*.cpp become one GoogleTest binary registered with CTest.

set(TINVOLO_ROOT ${CMAKE_SOURCE_DIR})

function(tinvolo_subsystem dir)
  string(REPLACE "/" "_" name ${dir})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${TINVOLO_ROOT}/${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
    file(WRITE ${stub} "// ${dir} has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(tinvolo_${name} OBJECT ${srcs})
  target_include_directories(tinvolo_${name} PUBLIC ${TINVOLO_ROOT})
  target_compile_definitions(tinvolo_${name} PUBLIC TINVOLO_SOURCE_ROOT="${TINVOLO_ROOT}")
  target_link_libraries(tinvolo_${name} PUBLIC
    PNG::PNG JPEG::JPEG ZLIB::ZLIB EXPAT::EXPAT pugixml::pugixml PkgConfig::UTF8PROC PkgConfig::CAIRO Threads::Threads)
endfunction()

function(tinvolo_subsystem_tests dir)
  string(REPLACE "/" "_" name ${dir})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${TINVOLO_ROOT}/${dir}/tests/*.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${name}_tests ${tests})
  target_link_libraries(${name}_tests PRIVATE tinvolo GTest::gtest GTest::gtest_main GTest::gmock)
  # The test headers are parsed once per configuration: the first test program builds the precompiled
  # header and the others reuse it (they share every compile flag).
  get_property(pch_owner GLOBAL PROPERTY TINVOLO_TEST_PCH_OWNER)
  if(pch_owner)
    target_precompile_headers(${name}_tests REUSE_FROM ${pch_owner})
  else()
    target_precompile_headers(${name}_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    set_property(GLOBAL PROPERTY TINVOLO_TEST_PCH_OWNER ${name}_tests)
  endif()
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${TINVOLO_ROOT}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TINVOLO_RESOURCES=${TINVOLO_ROOT}/resources")
endfunction()
