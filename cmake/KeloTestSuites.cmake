# Run by a test executable's POST_BUILD step: lists its test suites and writes one CTest test per suite, each running
# that suite's tests in one process. A process per test costs about a second under the sanitizers, as much as many
# tests themselves. Inputs: EXE, WORKDIR, BIN_DIR, OUT.
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}): ${errors}")
endif()
# Type and value parameters are printed after '#' and may hold list separators; only the suite lines matter.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${suite}.*]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
      " ENVIRONMENT [==[KELO_BIN_DIR=${BIN_DIR};ALSOFT_DRIVERS=null;SDL_AUDIODRIVER=dummy]==])\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
