# quilm_library(<folder> [DEPS ...]): the static library quilm_<folder> from src/<folder>/**.cpp.
# Sources are globbed so that adding a file needs no edit of a shared list.
set(QUILM_WARNINGS -Wall -Wextra)

function(quilm_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  add_library(quilm_${folder} STATIC ${srcs})
  target_include_directories(quilm_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(quilm_${folder} PRIVATE ${QUILM_WARNINGS})
  target_link_libraries(quilm_${folder} PUBLIC ${ARG_DEPS} Threads::Threads)
  # A library that does not link the wx GUI is compiled with wxUSE_GUI=0: a GUI header there
  # fails the build, which keeps the core headless.
  if(NOT "wx::gui" IN_LIST ARG_DEPS)
    target_compile_definitions(quilm_${folder} PRIVATE wxUSE_GUI=0)
  endif()
endfunction()

# quilm_test_suite(<folder> [DEPS ...]): one GoogleTest executable per folder of tests/.
function(quilm_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" name ${folder})
  add_executable(quilm_${name}_tests ${srcs})
  target_compile_options(quilm_${name}_tests PRIVATE ${QUILM_WARNINGS})
  target_include_directories(quilm_${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(quilm_${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_compile_definitions(quilm_${name}_tests PRIVATE
                             QUILM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             QUILM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(quilm_${name}_tests
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                       DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()
