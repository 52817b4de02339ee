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

# tessarin_tests(LIB...): one GoogleTest executable per *_test.cpp in the current folder,
# named test_<folder>_<file>, so a broken test file never blocks the others.
function(tessarin_tests)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    set(target test_${folder}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      TESSARIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TESSARIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "TESSARIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endforeach()
endfunction()

# GCC 12 wrongly reports a mismatched delete for coroutine frames that return
# before their first suspension (asio's awaitable frames) when optimising.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-mismatched-new-delete)
endif()
