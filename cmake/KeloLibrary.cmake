# Unity builds: most of a compile is the same headers parsed again (the standard library, Lua, RapidJSON, GoogleTest),
# so each target compiles its sources in batches, one translation unit per batch. A file that cannot share a batch
# (it relies on a macro or a using-directive of its own that would leak into the next file) stays out with
#   set_source_files_properties(path/file.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# next to its target; files with source-level compile definitions, options or include folders stay out by themselves.
# -DKELO_UNITY_BUILD=OFF compiles every file alone, e.g. to check that each includes what it uses.
# Test batches are larger: a test file is mostly GoogleTest and fixture templates, which a batch instantiates once
# (16 files a batch compiled in two thirds of the time that 8 took, under the sanitizers; the libraries gained nothing).
option(KELO_UNITY_BUILD "Compile each target's sources in batches" ON)
set(KELO_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
set(KELO_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch of a test executable")
# kelo_unity_build(NAME [BATCH_SIZE])
function(kelo_unity_build name)
  set(size ${KELO_UNITY_BATCH_SIZE})
  if(ARGC GREATER 1)
    set(size ${ARGV1})
  endif()
  if(KELO_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${size})
  endif()
endfunction()

# kelo_direct_library_calls(NAME): calls into shared libraries go through the GOT, without a PLT stub (no lazy
# binding for them). GCC and Clang on ELF.
function(kelo_direct_library_calls name)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE -fno-plt)
  endif()
endfunction()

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
  kelo_unity_build(${name})
endfunction()

# kelo_test(NAME DIR LIBS...): one GoogleTest executable from every .cpp in a tests folder.
function(kelo_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} kelo_test_support GTest::gtest_main)
  kelo_test_shared_pch(${name})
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

# Test executables are most of the build: GoogleTest and the standard headers are parsed once (a precompiled header),
# and the tests' own code is not optimised (the code under test keeps the build's options, sanitizers included).
set(KELO_TEST_PCH <gtest/gtest.h> <algorithm> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <filesystem> <functional>
  <map> <memory> <sstream> <string> <vector>)
function(kelo_test_compile_options name)
  target_precompile_headers(${name} PRIVATE ${KELO_TEST_PCH})
  target_compile_options(${name} PRIVATE -O0)
  kelo_unity_build(${name} ${KELO_TEST_UNITY_BATCH_SIZE})
endfunction()

# The executables that link kelo_test_support share one precompiled header: made with the same definitions (the
# libraries' usage requirements), it is valid for each of them.
function(kelo_test_shared_pch name)
  if(NOT TARGET kelo_test_pch)
    add_library(kelo_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(kelo_test_pch PRIVATE kelo_test_support)
    target_precompile_headers(kelo_test_pch PRIVATE ${KELO_TEST_PCH})
    target_compile_options(kelo_test_pch PRIVATE -O0)
  endif()
  target_precompile_headers(${name} REUSE_FROM kelo_test_pch)
  target_compile_options(${name} PRIVATE -O0)
  kelo_unity_build(${name} ${KELO_TEST_UNITY_BATCH_SIZE})
endfunction()
