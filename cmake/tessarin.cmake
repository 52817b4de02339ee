# Every build compiles the libraries' files a batch at a time as one unit, a person's as CI's:
# files next to each other share their heavy headers (asio, JSON, fmt), which are then read and
# instantiated once per batch instead of once per file, at about a third of the time; and a
# file-local name that clashes with a neighbour's fails where it is written, not only in CI.
# File-local names in the files of one library must therefore differ; a file whose names
# clash stays out of the batches (SKIP_UNITY_BUILD_INCLUSION). The layout is the project's,
# not a cache setting, so that no build of it can drift from another's.
set(TESSARIN_UNITY_LIBRARIES_BATCH 8)

# tessarin_unity_library(TARGET [BATCH]): BATCH files to a unit instead of the default.
function(tessarin_unity_library target)
  set(batch ${TESSARIN_UNITY_LIBRARIES_BATCH})
  if(ARGC GREATER 1)
    set(batch ${ARGV1})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Types without linkage (in unnamed namespaces) of one file, seen from the unit that
    # includes it, would be reported.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    # A unit of several files is past GCC's size for a large unit, whose growth by inlining
    # is then held to 40 %: small helpers that a unit of one file inlined were called
    # instead (the UTF-8 scan, string appends), 5-15 % more instructions on text paths. The
    # limits are set so that a unit inlines as its files alone would. Without optimisation
    # (the sanitizer build) nothing is inlined either way.
    target_compile_options(${target} PRIVATE --param=inline-unit-growth=200 --param=large-unit-insns=50000)
  endif()
endfunction()

# tessarin_library(NAME DEPS...): a static library of every .cpp in the current folder
# (recursively, so that sub-folders such as render/ belong to their package).
function(tessarin_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    tessarin_unity_library(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tessarin_test_headers(TARGET): GoogleTest and GoogleMock precompiled once, by the first test
# executable, and read by every other: all are compiled with the same options, and the
# definitions that differ between them are the tests' own, which these headers never read.
# Should one ever be unable to use it, -Winvalid-pch makes that an error rather than a silent
# slower build. Code read through a precompiled header loses its system-header status, so
# GCC 12's false reports on std::string's inlined copies (array bounds, string operations)
# would stop the tests' build; tests turn those off, the libraries keep them.
function(tessarin_test_headers target)
  get_property(first GLOBAL PROPERTY TESSARIN_TEST_HEADERS_TARGET)
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
  else()
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    set_property(GLOBAL PROPERTY TESSARIN_TEST_HEADERS_TARGET ${target})
  endif()
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-stringop-overread -Wno-restrict)
  endif()
endfunction()

# How CTest runs a test executable: with TESSARIN_TEST_BATCHES at 0, each test case is its own
# CTest test, so a failure names it and -R picks cases; at N, the executable runs as N
# GoogleTest shards, each a process that runs its share of the cases one after another. A
# sanitized executable takes a second or more to start, so CI runs shards rather than a process
# per case. Tests whose names hold "RealSecretService" run only through real_keychain.sh.
set(TESSARIN_TEST_BATCHES 0 CACHE STRING "0: one CTest test per case; N: each test executable as N shards")

function(tessarin_register_tests target)
  if(TESSARIN_TEST_BATCHES GREATER 0)
    math(EXPR last "${TESSARIN_TEST_BATCHES} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${target}/${shard}
               COMMAND ${target} --gtest_filter=-*RealSecretService* --gtest_brief=1)
      set_tests_properties(${target}/${shard} PROPERTIES ENVIRONMENT
        "TESSARIN_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${TESSARIN_TEST_BATCHES};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-*RealSecretService*"
      PROPERTIES ENVIRONMENT "TESSARIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# Test files are compiled twelve at a time as one unit, in every build: they share their heavy
# headers and template instances, which costs a third less to compile. File-local names in the
# test files of one folder must therefore differ (shared helpers go into the folder's headers).
set(TESSARIN_UNITY_TESTS_BATCH 12)

# tessarin_unity_groups(TARGET SOURCE...): the sources in units of about
# TESSARIN_UNITY_TESTS_BATCH files each, cut by size rather than by count: taken in the order of
# their names, a file goes to the unit in which the middle of its bytes falls. A few long test
# files next to each other in that order made one unit take several times as long as the others,
# and the build waited for it at the end. The cut depends on the files' sizes, so each of them
# reconfigures the build when it changes: every build then groups the tree as it stands, and an
# edit moves at most the files at a cut into the next unit.
function(tessarin_unity_groups target)
  set(sources ${ARGN})
  list(SORT sources)
  list(LENGTH sources count)
  math(EXPR units "(${count} + ${TESSARIN_UNITY_TESTS_BATCH} - 1) / ${TESSARIN_UNITY_TESTS_BATCH}")
  if(units LESS 2)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TESSARIN_UNITY_TESTS_BATCH})
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  set(total 0)
  foreach(source ${sources})
    file(SIZE ${source} size)
    math(EXPR total "${total} + ${size}")
  endforeach()
  set(before 0)
  foreach(source ${sources})
    file(SIZE ${source} size)
    math(EXPR unit "(2 * ${before} + ${size}) * ${units} / (2 * ${total})")
    math(EXPR before "${before} + ${size}")
    if(unit EQUAL units)
      math(EXPR unit "${units} - 1")
    endif()
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${target}_${unit})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# tessarin_tests(LIB... [BALANCED] [ALONE FILE...] [DEPENDS TARGET...] [DEFINITIONS DEF...]): one
# GoogleTest executable, test_<folder>, of every *_test.cpp in the current folder, built after
# the DEPENDS targets, with the DEFINITIONS; BALANCED: its unity units cut by size
# (tessarin_unity_groups) rather than by count. A file named after ALONE gets an executable of its
# own, test_<folder>_<stem>: for tests that need process-wide state no other test has touched.
function(tessarin_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "BALANCED" "" "ALONE;DEPENDS;DEFINITIONS")
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(groups test_${folder})
  set(test_${folder}_sources ${tests})
  foreach(alone ${arg_ALONE})
    list(REMOVE_ITEM test_${folder}_sources ${CMAKE_CURRENT_SOURCE_DIR}/${alone})
    get_filename_component(stem ${alone} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    list(APPEND groups test_${folder}_${stem})
    set(test_${folder}_${stem}_sources ${CMAKE_CURRENT_SOURCE_DIR}/${alone})
  endforeach()
  foreach(target ${groups})
    if(NOT ${target}_sources)
      continue()
    endif()
    add_executable(${target} ${${target}_sources})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    if(arg_BALANCED)
      tessarin_unity_groups(${target} ${${target}_sources})
    else()
      set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TESSARIN_UNITY_TESTS_BATCH})
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A unity file includes each test file, which GCC then checks as a header: types
      # without linkage in it (test fixtures in unnamed namespaces) would be reported.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    target_link_libraries(${target} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gmock GTest::gtest_main)
    tessarin_test_headers(${target})
    target_compile_definitions(${target} PRIVATE
      TESSARIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TESSARIN_BINARY_DIR="${PROJECT_BINARY_DIR}"
      ${arg_DEFINITIONS})
    if(arg_DEPENDS)
      add_dependencies(${target} ${arg_DEPENDS})
    endif()
    tessarin_register_tests(${target})
  endforeach()
endfunction()

# tessarin_real_keychain_test(NAME TARGET): TARGET's RealSecretService cases once more,
# against a private Secret Service that real_keychain.sh starts.
function(tessarin_real_keychain_test name target)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/platform/real_keychain.sh $<TARGET_FILE:${target}>
                   --gtest_filter=*RealSecretService*)
  set_tests_properties(${name} PROPERTIES TIMEOUT 60 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()

# GCC 12 wrongly reports a mismatched delete for coroutine frames that return
# before their first suspension (asio's awaitable frames) when optimising.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-mismatched-new-delete)
endif()
