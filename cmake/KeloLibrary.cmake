# kelo_library(NAME DIR... ) builds one static library from every .cpp/.c file under the given folders.
function(kelo_library name)
  set(srcs)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    # An empty library keeps the target graph stable while a subsystem has no sources yet.
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# kelo_test(NAME DIR LIBS...): one GoogleTest executable from every .cpp in a tests folder.
function(kelo_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} kelo_test_support GTest::gtest_main)
  kelo_test_compile_options(${name})
  kelo_test_suites(${name})
endfunction()

# One CTest test per suite ("Suite.*"), listed from the built executable. Tests run away from the source tree: a test
# finds its fixtures itself (tests/support/source_path.h).
function(kelo_test_suites name)
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR}
      -D BIN_DIR=${CMAKE_BINARY_DIR}/bin -D OUT=${listed} -P ${PROJECT_SOURCE_DIR}/cmake/KeloTestSuites.cmake
    BYPRODUCTS ${listed} VERBATIM)
  set(loader "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(WRITE ${loader} "if(EXISTS [==[${listed}]==])\n  include([==[${listed}]==])\nelse()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${loader})
endfunction()

# Test executables are most of the build: GoogleTest and the standard headers are parsed once per target, and the
# tests' own code is not optimised (the code under test keeps the build's options, sanitizers included).
function(kelo_test_compile_options name)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <algorithm> <chrono> <cmath> <cstdint> <cstdlib> <cstring>
    <filesystem> <functional> <map> <memory> <sstream> <string> <vector>)
  target_compile_options(${name} PRIVATE -O0)
endfunction()
