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
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${TINVOLO_ROOT}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TINVOLO_RESOURCES=${TINVOLO_ROOT}/resources")
endfunction()
