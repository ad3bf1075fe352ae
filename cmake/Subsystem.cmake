# One object library per source folder: every .cpp below the folder except those under a
# tests/ folder. Each tests/ folder below it becomes one GoogleTest binary registered with CTest.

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
  # Every tests/ folder below the subsystem is one program (its .cpp files, subfolders included), named
  # after the folder that holds it: platform/tests -> platform_tests, platform/services/tests ->
  # platform_services_tests.
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${TINVOLO_ROOT}/${dir}/*.cpp)
  set(owners)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${TINVOLO_ROOT} ${src})
    string(FIND ${rel} "/tests/" at)
    if(at GREATER -1)
      string(SUBSTRING ${rel} 0 ${at} owner)
      list(APPEND owners ${owner})
    endif()
  endforeach()
  if(NOT owners)
    return()
  endif()
  list(REMOVE_DUPLICATES owners)
  foreach(owner IN LISTS owners)
    string(REPLACE "/" "_" name ${owner})
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${TINVOLO_ROOT}/${owner}/tests/*.cpp)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE tinvolo GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}_tests
      WORKING_DIRECTORY ${TINVOLO_ROOT}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "TINVOLO_RESOURCES=${TINVOLO_ROOT}/resources")
  endforeach()
endfunction()
