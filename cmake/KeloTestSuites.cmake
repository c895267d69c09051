# Run by a test executable's POST_BUILD step: lists its test suites and writes one CTest test per suite, each running
# that suite's tests in one process. A process per test costs about a second under the sanitizers, as much as many
# tests themselves. Inputs: EXE, WORKDIR, BIN_DIR, OUT.
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}): ${errors}")
endif()
# Type and value parameters are printed after '#' and may hold list separators; only the suite lines matter.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
# The suites that take longest run first (measured: 15 s and more each on a loaded machine or under the sanitizers): started last, one of them would still be running on one core when everything else is done. Those
# whose time is in a few long tests (many maps, every tool, every module's worlds, every pointer case) run one test
# per process, side by side.
set(split_suites "Sizes/MapIdentityOfSize" "Tools/ToolCommandLine" "Kinds/ModuleWorldMemory"
  "Conformance/PointerDispatch")
set(first_suites "Failures/GameHostFailureReport" "Conformance/ClockConformance" "GlobalsConformance"
  "ClipLibraryInGamehost" "Cases/MediaProblems" "GameHostRun" "Loops/GameHostStop" "Storage/PackagedGame"
  "GameHostPlayback" "Guide/DocsTraps" "GameHostReports" "ClipInputConformance" "HttpInGamehost" "GameHostOutput"
  "JsonModuleTest" "Settings/RewardedVideoInGamehost" "TextInputInGamehost" "PackagedGameScripts" "PackagedGame"
  "SkeletonDrawingTest" "SpineInPlayer" "SkeletonRender" "MadeInCoroutineInPlayer" "ParticleRender"
  "SkeletonPoseRender" "ParticleInPlayer" "LuaErrorHandlerTest")
set(script "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    if(suite IN_LIST split_suites)
      continue()
    endif()
    set(name "${suite}.*")
    set(cost "")
    if(suite IN_LIST first_suites)
      set(cost " COST 1000")
    endif()
  elseif(suite IN_LIST split_suites AND line MATCHES "^  ([^ #]+)")
    set(name "${suite}.${CMAKE_MATCH_1}")
    set(cost " COST 1000")
  else()
    continue()
  endif()
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${name}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]${cost}"
    " ENVIRONMENT [==[KELO_BIN_DIR=${BIN_DIR};ALSOFT_DRIVERS=null;SDL_AUDIODRIVER=dummy]==])\n")
endforeach()
file(WRITE "${OUT}" "${script}")
