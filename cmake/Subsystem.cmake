# One object library per source folder: every .cpp below the folder except those under a
# tests/ folder. Each tests/ folder's *.cpp become one GoogleTest binary registered with CTest.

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
  # One program per tests/ folder below dir: dir/tests makes <dir>_tests, dir/runloop/tests makes
  # <dir>_runloop_tests.
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS RELATIVE ${TINVOLO_ROOT} ${TINVOLO_ROOT}/${dir}/*.cpp)
  list(FILTER tests INCLUDE REGEX "(^|/)tests/")
  set(folders)
  foreach(test IN LISTS tests)
    string(REGEX REPLACE "/tests/.*$" "" folder ${test})
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    set(program_tests)
    foreach(test IN LISTS tests)
      string(REGEX REPLACE "/tests/.*$" "" test_folder ${test})
      if(test_folder STREQUAL folder)
        list(APPEND program_tests ${TINVOLO_ROOT}/${test})
      endif()
    endforeach()
    string(REPLACE "/" "_" name ${folder})
    add_executable(${name}_tests ${program_tests})
    target_link_libraries(${name}_tests PRIVATE tinvolo GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}_tests
      WORKING_DIRECTORY ${TINVOLO_ROOT}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "TINVOLO_RESOURCES=${TINVOLO_ROOT}/resources")
  endforeach()
endfunction()

# The ThreadSanitizer tree (TINVOLO_TSAN) builds only the test programs of folders whose code runs
# threads, each from that folder's sources, its tests and the few files it needs besides (`ARGN`: files
# or folders below the source root), so the tree stays small and links no library that is not
# instrumented (SDL, curl). The program is named like its ordinary twin.
function(tinvolo_thread_tests folder)
  set(srcs)
  foreach(part IN ITEMS ${folder} ${ARGN})
    if(IS_DIRECTORY ${TINVOLO_ROOT}/${part})
      file(GLOB_RECURSE part_srcs CONFIGURE_DEPENDS RELATIVE ${TINVOLO_ROOT} ${TINVOLO_ROOT}/${part}/*.cpp)
      list(FILTER part_srcs EXCLUDE REGEX "(^|/)tests/")
    else()
      set(part_srcs ${part})
    endif()
    foreach(src IN LISTS part_srcs)
      list(APPEND srcs ${TINVOLO_ROOT}/${src})
    endforeach()
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${TINVOLO_ROOT}/${folder}/tests/*.cpp)
  string(REPLACE "/" "_" name ${folder})
  add_executable(${name}_tests ${srcs} ${tests})
  target_include_directories(${name}_tests PRIVATE ${TINVOLO_ROOT})
  target_link_libraries(${name}_tests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name}_tests WORKING_DIRECTORY ${TINVOLO_ROOT} DISCOVERY_MODE PRE_TEST)
endfunction()

# For the ThreadSanitizer tree: whole folders (`ARGN`, below the source root) instrumented once as one
# static library, for thread test programs whose threads run that code (the application's tests run the
# painting engine and the platform layer).
function(tinvolo_thread_library name)
  set(srcs)
  foreach(part IN LISTS ARGN)
    file(GLOB_RECURSE part_srcs CONFIGURE_DEPENDS ${TINVOLO_ROOT}/${part}/*.cpp)
    list(FILTER part_srcs EXCLUDE REGEX "/tests/")
    list(APPEND srcs ${part_srcs})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${TINVOLO_ROOT})
  target_compile_definitions(${name} PUBLIC TINVOLO_SOURCE_ROOT="${TINVOLO_ROOT}")
  target_link_libraries(${name} PUBLIC
    PNG::PNG JPEG::JPEG ZLIB::ZLIB EXPAT::EXPAT pugixml::pugixml PkgConfig::UTF8PROC PkgConfig::CAIRO Threads::Threads)
endfunction()
