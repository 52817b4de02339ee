# tessarin_library(NAME DEPS...): a static library of every .cpp in the current folder
# (recursively, so that sub-folders such as render/ belong to their package).
function(tessarin_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tessarin_test_headers(TARGET): GoogleTest and GoogleMock precompiled once per test
# executable. Code read through a precompiled header loses its system-header status, so
# GCC 12's false reports on std::string's inlined copies (array bounds, string operations)
# would stop the tests' build; tests turn those off, the libraries keep them.
function(tessarin_test_headers target)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-stringop-overread -Wno-restrict)
  endif()
endfunction()

# tessarin_tests(LIB...): one GoogleTest executable, test_<folder>, of every *_test.cpp in
# the current folder. Each test case is still its own CTest test, so a failure names it.
# Tests whose names hold "RealSecretService" run only through real_keychain.sh.
function(tessarin_tests)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${tests})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  tessarin_test_headers(${target})
  target_compile_definitions(${target} PRIVATE
    TESSARIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSARIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-*RealSecretService*"
    PROPERTIES ENVIRONMENT "TESSARIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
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
