# One object library per source folder: every .cpp below the folder except those under a
# tests/ folder. Each tests/ folder's *.cpp become one GoogleTest binary registered with CTest.

set(TINVOLO_ROOT ${CMAKE_SOURCE_DIR})

# Unity build (TINVOLO_UNITY): every target compiles its sources in batches of TINVOLO_UNITY_BATCH files,
# in the order of their paths, each batch one translation unit, so the headers are parsed once per batch
# instead of once per file (most of a file's compile time; the tree builds about three times faster).
# Files of one batch share one translation unit: names at file scope (static functions, anonymous
# namespaces, file-local `using`, macros) must not clash with another file's. A clash fails the build
# with a redefinition or ambiguity error naming both files: rename one of the names (prefer this), or list
# the file in cmake/unity-exclude.txt to compile it on its own.
# clang sees more in a batch than in one file: a class whose members all stand in one batch draws a
# warning for a private field none of them uses, which no single file would show. Such a field goes.
if(TINVOLO_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TINVOLO_UNITY_BATCH})
endif()
# A test program's sources join batches like any target's, the application's too: their fakes and fixtures at
# file scope carry names of their own file (ChooserScreens, SessionBrowser, ...), or live in a header the
# folder's tests share. Where a file opens the view layer's namespace at file scope and a neighbour's header
# brings the engine's Point or Rect, it names the one it means.
# The platform's and the application's batches keep to one folder each, so that a program that needs only
# what the engine needs (the command-line painter, the engine's tests) links no window, sound or network
# code with it, nor loads the libraries behind them (about 17 MiB resident before any work). The sources
# listed here join a batch of their own in their folder: the two application sources the painter takes
# (the painting memory arena and the style block), and the cairo drawing context, which only the
# application draws through (its neighbours in platform/graphics are the engine's image codecs).
set(TINVOLO_BATCH_APART app/slideshow/autotinvolo_style_settings.cpp app/slideshow/painting_memory_arena.cpp
    platform/graphics/cairo_drawing_context.cpp)
function(tinvolo_unity_batches_by_folder target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    get_source_file_property(alone ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      continue()
    endif()
    file(RELATIVE_PATH path ${TINVOLO_ROOT} ${src})
    get_filename_component(folder ${path} DIRECTORY)
    if(path IN_LIST TINVOLO_BATCH_APART)
      string(APPEND folder "/apart")
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED files_${key})
      set(files_${key} 0)
    endif()
    math(EXPR batch "${files_${key}} / ${TINVOLO_UNITY_BATCH}")
    math(EXPR files_${key} "${files_${key}} + 1")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${key}_${batch})
  endforeach()
endfunction()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TINVOLO_ROOT}/cmake/unity-exclude.txt)
file(STRINGS ${TINVOLO_ROOT}/cmake/unity-exclude.txt unity_exclude REGEX "^[^#]")
foreach(file IN LISTS unity_exclude)
  set_source_files_properties(${TINVOLO_ROOT}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()

# The platform's folders whose code moves pixels (the image codecs and the view layer's drawing): they keep
# the sanitizer tree's optimisation; its other folders build at -O0 there (see tinvolo_subsystem).
set(TINVOLO_PLATFORM_PIXEL_FOLDERS platform/graphics platform/ui)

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
  if(TINVOLO_UNITY AND dir MATCHES "^(platform/|app/)")
    tinvolo_unity_batches_by_folder(tinvolo_${name})
  endif()
  target_include_directories(tinvolo_${name} PUBLIC ${TINVOLO_ROOT})
  target_compile_definitions(tinvolo_${name} PUBLIC TINVOLO_SOURCE_ROOT="${TINVOLO_ROOT}")
  # The objects go only into the static library that the executables link: code positioned for an
  # executable (-fPIE, after the -fPIC of a library) reaches the library's own data and functions
  # directly, where -fPIC loads addresses from the GOT and may not inline a function that another
  # module could interpose.
  target_compile_options(tinvolo_${name} PRIVATE -fPIE)
  # Under the sanitizers the application's folders build at -O0, as the test programs do: their code is
  # screens, choices and calls (the pixels are the engine's, the platform's and cairo's, which keep the
  # tree's optimisation), and -O0 compiles them in two fifths of -O1's time. So do the platform's folders
  # but its drawing code (TINVOLO_PLATFORM_PIXEL_FOLDERS).
  set(unoptimised "")
  if(TINVOLO_SANITIZE AND (dir MATCHES "^app/" OR (dir MATCHES "^platform/"
                                                  AND NOT dir IN_LIST TINVOLO_PLATFORM_PIXEL_FOLDERS)))
    target_compile_options(tinvolo_${name} PRIVATE -O0)
    set(unoptimised "_O0")
  endif()
  target_link_libraries(tinvolo_${name} PUBLIC
    PNG::PNG JPEG::JPEG ZLIB::ZLIB EXPAT::EXPAT pugixml::pugixml PkgConfig::UTF8PROC PkgConfig::CAIRO Threads::Threads)
  # The engine's folders share one compile line, so they share one precompiled header; so do the platform's
  # folders of one optimisation (their libraries' flags are the same). The application's folders have
  # compile lines of their own, so a header each; with GCC the platform and the application go without:
  # through a precompiled header GCC 12 reports its false string-bounds warnings from the standard headers
  # in their sources at release optimisation.
  if(dir STREQUAL "engine/foundation")
    tinvolo_precompile_standard_headers(tinvolo_${name})
  elseif(dir MATCHES "^engine/")
    tinvolo_precompile_standard_headers(tinvolo_${name} tinvolo_engine_foundation)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND dir MATCHES "^platform/")
    get_property(owner GLOBAL PROPERTY TINVOLO_PLATFORM_PCH${unoptimised})
    if(owner)
      tinvolo_precompile_standard_headers(tinvolo_${name} ${owner})
    else()
      tinvolo_precompile_standard_headers(tinvolo_${name})
      set_property(GLOBAL PROPERTY TINVOLO_PLATFORM_PCH${unoptimised} tinvolo_${name})
    endif()
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    tinvolo_precompile_standard_headers(tinvolo_${name})
  endif()
endfunction()

# Most of a source's compile time goes to parsing the standard library's headers, the same ones in every
# file: with TINVOLO_PCH they are parsed once per compile line into a precompiled header that every
# source of the target includes first. `ARGV1`: a target with the same compile line whose header to reuse.
set(TINVOLO_STANDARD_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib>
    <cstring> <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view>
    <unordered_map> <utility> <vector>)

function(tinvolo_precompile_standard_headers target)
  if(NOT TINVOLO_PCH)
    return()
  endif()
  if(ARGC GREATER 1)
    target_precompile_headers(${target} REUSE_FROM ${ARGV1})
  else()
    target_precompile_headers(${target} PRIVATE ${TINVOLO_STANDARD_HEADERS})
  endif()
endfunction()

# With TINVOLO_TEST_PCH: the standard library's and the test framework's headers, parsed once for the test
# program `target` into a precompiled header of its own.
function(tinvolo_precompile_test_headers target)
  if(TINVOLO_TEST_PCH)
    target_precompile_headers(${target} PRIVATE ${TINVOLO_STANDARD_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endfunction()

# A test program runs as a few CTest tests, each a GoogleTest shard (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX)
# that runs every n-th case of the program in one process, named `<program>/<shard>`. Starting a process
# costs far more than most cases (half a CPU second under the sanitizers), and listing the cases would cost
# one more start per program at test time: so the shard count comes from the number of TEST macros in the
# program's test sources, about TINVOLO_CASES_PER_SHARD cases to a shard, enough shards for `ctest -j` to
# spread a large program over the cores. A failing shard's output names each failing case (and, for a
# crash, the case that was running: the output is not shortened). Every case leaves the process as it found
# it (the fixtures restore the engine's globals), so any case may follow any other; to run one case alone:
# `<program> --gtest_filter=Suite.Case`. `ARGN`: VARIABLE=value settings of the environment.
set(TINVOLO_CASES_PER_SHARD 30 CACHE STRING "About how many test cases one CTest test (a GoogleTest shard) runs")
# The application's screen tests run a window's main loop frame by frame: a case costs seconds, not
# milliseconds, so their programs get smaller shards, and a higher CTest COST so that a run without cost
# data from an earlier run (a fresh clone) starts them first instead of leaving one of them to run alone
# at the end.
set(TINVOLO_SLOW_TEST_PROGRAMS app_slideshow_tests app_shell_tests app_albums_tests)
set(TINVOLO_SLOW_CASES_PER_SHARD 8)
# Cases that take minutes alone in the sanitizer trees (`program:Suite.Case`): each runs as a CTest test of
# its own, `<program>/<Suite.Case>`, started before the shards (a higher COST), which leave it out. Left in a
# shard that happens to start last it would run on alone at the end of the test run. The two engine cases
# (about a minute each under AddressSanitizer on a loaded core) shared one shard that ran last.
set(TINVOLO_LONG_TEST_CASES
  app_slideshow_tests:SlideShowScreenTest.ALongShowPaintsEveryPictureOncePerRoundAndNeverStandsStillOrGoesBlack
  engine_autopaint_tests:EngineInterfaceTest.TwoHundredPaintingsLeaveNoGrowth
  engine_autopaint_tests:PaintingLook.NoStyleLaysLightPaintOrSpecksOnDarkAreasBeyondOils)

# Every shard and long case has a time limit, a few times the slowest run of its kind under the sanitizers on
# a loaded machine (a sanitizer tree's tests on six cores shared with five other builds and test runs: most
# shards under 2 minutes, the painting engine's up to 4.5, the application's screen shards up to 2.5, the long
# cases up to 2): a hang that no watchdog of the test's own catches then fails within minutes, named,
# instead of stalling the run for CTest's default 1,500 s.
set(TINVOLO_TEST_TIMEOUT 600 CACHE STRING "Seconds a shard of a test program may run")
set(TINVOLO_LONG_TEST_TIMEOUT 1200 CACHE STRING "Seconds a shard of a program of long cases, or a long case, may run")
set(TINVOLO_LONG_TIMEOUT_TEST_PROGRAMS engine_autopaint_tests ${TINVOLO_SLOW_TEST_PROGRAMS})

function(tinvolo_register_test_program program)
  get_target_property(sources ${program} SOURCES)
  set(cases 0)
  foreach(source IN LISTS sources)
    if(source MATCHES "(^|/)tests/[^/]*\\.cpp$")
      file(STRINGS ${source} macros REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
      list(LENGTH macros n)
      math(EXPR cases "${cases} + ${n}")
    endif()
  endforeach()
  set(per_shard ${TINVOLO_CASES_PER_SHARD})
  set(cost 0)
  if(program IN_LIST TINVOLO_SLOW_TEST_PROGRAMS)
    set(per_shard ${TINVOLO_SLOW_CASES_PER_SHARD})
    set(cost 1000)
  endif()
  set(timeout ${TINVOLO_TEST_TIMEOUT})
  if(program IN_LIST TINVOLO_LONG_TIMEOUT_TEST_PROGRAMS)
    set(timeout ${TINVOLO_LONG_TEST_TIMEOUT})
  endif()
  math(EXPR shards "(${cases} + ${per_shard} - 1) / ${per_shard}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  set(long_cases)
  foreach(entry IN LISTS TINVOLO_LONG_TEST_CASES)
    if(entry MATCHES "^${program}:(.+)$")
      list(APPEND long_cases ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(shard_environment ${ARGN})
  if(long_cases)
    list(JOIN long_cases ":" joined)
    list(APPEND shard_environment "GTEST_FILTER=-${joined}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${program}/${number} COMMAND ${program})
    set_tests_properties(${program}/${number} PROPERTIES
      WORKING_DIRECTORY ${TINVOLO_ROOT}
      COST ${cost}
      TIMEOUT ${timeout}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};${shard_environment}")
  endforeach()
  foreach(case IN LISTS long_cases)
    add_test(NAME ${program}/${case} COMMAND ${program})
    set_tests_properties(${program}/${case} PROPERTIES
      WORKING_DIRECTORY ${TINVOLO_ROOT}
      COST 1500
      TIMEOUT ${TINVOLO_LONG_TEST_TIMEOUT}
      ENVIRONMENT "GTEST_FILTER=${case};${ARGN}")
  endforeach()
endfunction()

# Test code is compiled lightly: the code under test keeps its tree's optimisation, while the test
# programs' own sources (most of the build's compile time, for framework macros expanded case by case)
# build at -O0, in the sanitizer tree and in the release tree alike. The release tree's tests still run
# the optimised library; only the cases' own code (set-up, checks, small reference loops) is unoptimised.
# Under AddressSanitizer they also go without UBSan's alignment check, a third of their compile time at
# -O0 (x86 reads misaligned values anyway). In both sanitizer trees they build without line tables, a fifth
# of what is left: a report's frames in code compiled into a test program (its cases, the header functions
# the linker takes from it) name their function without a line. The code under test keeps both.
function(tinvolo_test_optimisation target)
  if(TINVOLO_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(TINVOLO_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=alignment)
  endif()
  if(TINVOLO_SANITIZE OR TINVOLO_TSAN)
    target_compile_options(${target} PRIVATE -g0)
  endif()
endfunction()

# Test sources whose cases run the code under test through millions of lanes in loops of their own (every
# colour through the wide and the four-lane pixel paths): the lanes' inline code, compiled in the test at
# -O0, took most of the program's run (30 CPU-seconds under AddressSanitizer against 8 at -O1), and -O1 compiles
# these two files in about their -O0 time. They build on their own, outside the batch and its -O0 header.
set(TINVOLO_OPTIMISED_TEST_SOURCES engine/brush/tests/dab_output_test.cpp engine/brush/tests/brush_class_base_test.cpp)
foreach(source IN LISTS TINVOLO_OPTIMISED_TEST_SOURCES)
  set_source_files_properties(${TINVOLO_ROOT}/${source} PROPERTIES COMPILE_OPTIONS -O1 SKIP_PRECOMPILE_HEADERS ON)
endforeach()

# The test command's release tree builds only the test programs it runs (TINVOLO_TEST_PROGRAMS), but a build by
# hand builds them all, with whatever compiler it is given: with TINVOLO_CHECK_TEST_SOURCES the sources of the
# programs left out are checked there all the same, so that GCC's warnings in test code stop the test command
# (TINVOLO_WERROR) rather than a user's build. tinvolo_check_only(target): the object library's sources are
# compiled through cmake/syntax-only.sh, with -fsyntax-only: parsed, their templates instantiated, the front
# end's warnings given, no code generated: half the CPU time of compiling them at -O0 (the 44 batches and
# their precompiled header took GCC 172 CPU-seconds so against 352 for their objects, on two quiet cores). Not seen so: what GCC finds
# only while generating code (a missing return, an unused static function, which clang's sanitizer tree
# reports too) and what its flow analysis of optimised code finds (a value maybe used uninitialised, in the two
# test sources built at -O1).
# The object library takes a program's -fPIE, not a library's -fPIC, so that the test programs' precompiled
# header serves it too.
function(tinvolo_check_only target)
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER ${TINVOLO_ROOT}/cmake/syntax-only.sh
                                             POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIE)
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
    set(program ${name}_tests)
    if(TINVOLO_TEST_PROGRAMS AND NOT ${name}_tests IN_LIST TINVOLO_TEST_PROGRAMS)
      if(NOT TINVOLO_CHECK_TEST_SOURCES)
        continue()
      endif()
      # Left out, but its sources checked: compiled as the program's would be, through the launcher that
      # only checks them (tinvolo_check_only).
      set(program ${name}_tests_check)
      add_library(${program} OBJECT ${program_tests})
      tinvolo_check_only(${program})
    else()
      add_executable(${program} ${program_tests})
    endif()
    set_target_properties(${program} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TINVOLO_TEST_UNITY_BATCH})
    target_link_libraries(${program} PRIVATE tinvolo GTest::gtest GTest::gtest_main GTest::gmock)
    # GCC 12 reports strings joined from the source-root text as overflows or over-reads, depending on the
    # length of the checkout's path and the optimisation level (a known false positive of its bounds
    # analysis of std::string).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${program} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
    endif()
    tinvolo_test_optimisation(${program})
    # The test framework's headers are parsed once per configuration: the first test program builds
    # the precompiled header and the others reuse it (they share every compile flag).
    get_property(pch_owner GLOBAL PROPERTY TINVOLO_TEST_PCH_OWNER)
    if(pch_owner AND TINVOLO_TEST_PCH)
      target_precompile_headers(${program} REUSE_FROM ${pch_owner})
    else()
      tinvolo_precompile_test_headers(${program})
      set_property(GLOBAL PROPERTY TINVOLO_TEST_PCH_OWNER ${program})
    endif()
    if(program STREQUAL "${name}_tests_check")
      continue()
    endif()
    tinvolo_register_test_program(${name}_tests "TINVOLO_RESOURCES=${TINVOLO_ROOT}/resources")
  endforeach()
endfunction()

# The ThreadSanitizer tree (TINVOLO_TSAN) builds only the test programs of folders whose code runs
# threads, each from that folder's sources, its tests and the few files it needs besides (`ARGN`: files
# or folders below the source root), so the tree stays small and links no library that is not
# instrumented (SDL, curl). `TESTS name.cpp...` takes only those files of the folder's tests/ (the ones
# that run threads, when the others would call into libraries that are not instrumented but start threads
# of their own, such as fontconfig's). `TESTS_ONLY`: the folder's own sources come from a thread library
# the program links instead. `PCH_FROM program`: the program's compile line is that earlier program's, whose
# precompiled header it takes. The program is named like its ordinary twin.
function(tinvolo_thread_tests folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TESTS_ONLY" "PCH_FROM" "TESTS")
  set(parts ${folder} ${arg_UNPARSED_ARGUMENTS})
  if(arg_TESTS_ONLY)
    set(parts ${arg_UNPARSED_ARGUMENTS})
  endif()
  set(srcs)
  foreach(part IN ITEMS ${parts})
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
  if(arg_TESTS)
    list(TRANSFORM arg_TESTS PREPEND ${TINVOLO_ROOT}/${folder}/tests/ OUTPUT_VARIABLE tests)
  else()
    file(GLOB tests CONFIGURE_DEPENDS ${TINVOLO_ROOT}/${folder}/tests/*.cpp)
  endif()
  string(REPLACE "/" "_" name ${folder})
  add_executable(${name}_tests ${srcs} ${tests})
  target_include_directories(${name}_tests PRIVATE ${TINVOLO_ROOT})
  target_link_libraries(${name}_tests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  # A program of tests alone is compiled as test code; the others hold the code under test too.
  if(arg_TESTS_ONLY)
    tinvolo_test_optimisation(${name}_tests)
  endif()
  # Programs whose compile lines differ (the libraries they take) need a precompiled header each.
  if(arg_PCH_FROM AND TINVOLO_TEST_PCH)
    target_precompile_headers(${name}_tests REUSE_FROM ${arg_PCH_FROM})
  else()
    tinvolo_precompile_test_headers(${name}_tests)
  endif()
  tinvolo_register_test_program(${name}_tests)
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
  tinvolo_precompile_standard_headers(${name})
  target_include_directories(${name} PUBLIC ${TINVOLO_ROOT})
  target_compile_definitions(${name} PUBLIC TINVOLO_SOURCE_ROOT="${TINVOLO_ROOT}")
  target_link_libraries(${name} PUBLIC
    PNG::PNG JPEG::JPEG ZLIB::ZLIB EXPAT::EXPAT pugixml::pugixml PkgConfig::UTF8PROC PkgConfig::CAIRO Threads::Threads)
endfunction()
