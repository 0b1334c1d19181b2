# Most of a file's compile time goes to the headers it parses: a target's files compiled in
# batches (one translation unit of several files) parse them once a batch. ODJ_UNITY_BUILD=OFF
# compiles file by file, as an editor's quick rebuild of one file wants.
function(odj_unity_build TARGET)
  if(ODJ_UNITY_BUILD)
    set_target_properties(${TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# odj_sdk_area(NAME <area> GLOBS <patterns relative to oxel-sdk/src> [EXCLUDE <regex>] [LIBS <targets>]
#              [SOLO <file names>])
# One static library per area of the SDK, so that an area builds and tests on its own. SOLO names
# the files compiled on their own, outside the batches: their file-local names repeat another's.
function(odj_sdk_area)
  cmake_parse_arguments(A "" "NAME;EXCLUDE" "GLOBS;LIBS;SOLO" ${ARGN})
  set(srcs)
  foreach(g ${A_GLOBS})
    if(g MATCHES "\\*\\*")
      string(REPLACE "**" "*" g2 "${g}")
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${ODJ_SDK_DIR}/src/${g2})
    else()
      file(GLOB found CONFIGURE_DEPENDS ${ODJ_SDK_DIR}/src/${g})
    endif()
    list(APPEND srcs ${found})
  endforeach()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(NOT srcs)
    # An area with no sources yet still links as an interface.
    add_library(oxel-sdk-${A_NAME} INTERFACE)
    target_link_libraries(oxel-sdk-${A_NAME} INTERFACE ${A_LIBS})
    target_include_directories(oxel-sdk-${A_NAME} INTERFACE ${ODJ_SDK_DIR}/include)
    return()
  endif()
  add_library(oxel-sdk-${A_NAME} STATIC ${srcs})
  odj_unity_build(oxel-sdk-${A_NAME})
  foreach(name ${A_SOLO})
    set(found ${srcs})
    list(FILTER found INCLUDE REGEX "/${name}$")
    if(NOT found)
      message(FATAL_ERROR "odj_sdk_area(${A_NAME}): SOLO ${name} is not one of its files")
    endif()
    set_source_files_properties(${found} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  target_include_directories(oxel-sdk-${A_NAME} PUBLIC ${ODJ_SDK_DIR}/include PRIVATE ${ODJ_SDK_DIR}/src)
  target_link_libraries(oxel-sdk-${A_NAME} PUBLIC ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY ODJ_SDK_AREAS oxel-sdk-${A_NAME})
endfunction()

# Test code needs neither the full optimisation nor the full debug information of the code it
# tests: compiled lighter (line tables only), the tests build in half the time.
function(odj_light_test_build TARGET)
  target_compile_options(${TARGET} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
endfunction()

# Most of a test file's compile time goes to GoogleTest's headers: the test support library
# precompiles them, with the standard headers most tests use, once for every test program. A
# precompiled header serves only files compiled with the same definitions: the support library
# carries SDL's one (_REENTRANT) to every test, so the tests that see SDL share it too.
set(ODJ_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib>
    <cstring> <filesystem> <fstream> <memory> <string> <thread> <vector>)
# gcc 12 reports the standard library's own string and atomic copies as out of bounds when its
# headers come precompiled (they no longer count as system headers): in test code only, those
# warnings are left to the sanitizer runs, which see real overruns.
function(odj_test_pch TARGET)
  target_compile_options(${TARGET} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
  if("${TARGET}" STREQUAL "odj-test-support")
    target_precompile_headers(${TARGET} PRIVATE ${ODJ_TEST_PCH_HEADERS})
    target_compile_definitions(${TARGET} PUBLIC _REENTRANT)
  else()
    target_precompile_headers(${TARGET} REUSE_FROM odj-test-support)
  endif()
endfunction()

# odj_add_tests(NAME <exe> LABEL unit|threads|e2e SOURCES <files> LIBS <targets>)
# One GoogleTest executable. Its end-to-end tests and the unit tests that start real threads run as
# a CTest entry each (a fresh process each: a thread a test started, such as a program's USB or
# deck thread, runs on after it and would meet the next test's reset); its other unit tests as a
# CTest entry per test suite (cmake/OdjGtestSuites.cmake says why). The tests
# labelled `threads` (unit tests that start real threads) and `e2e` are what the ThreadSanitizer
# pass builds (target odj-tsan-tests) and runs.
# CTest lists an executable's tests when it first runs after a build (the build itself runs
# nothing). A listing takes well under a second on an idle machine, but a machine whose cores are
# all busy (the end-to-end runs under load, a sanitizer build) stretches it many times over: the
# listing's time-out is set far above anything a listing needs, so that only a hung program meets
# it. A suite's time-out is its tests' added up, to a cap.
set(ODJ_TEST_DISCOVERY_TIMEOUT 300)
set(ODJ_TEST_SUITE_TIMEOUT_CAP 900)
function(odj_add_tests)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ODJ_BUILD_TESTS OR NOT T_SOURCES)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  odj_unity_build(${T_NAME})
  odj_light_test_build(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} odj-test-support GTest::gmock GTest::gtest_main)
  odj_test_pch(${T_NAME})
  target_include_directories(${T_NAME} PRIVATE ${ODJ_SDK_DIR}/src ${ODJ_SDK_DIR}/tests)
  if(T_LABEL STREQUAL "e2e" OR T_LABEL STREQUAL "threads")
    gtest_discover_tests(${T_NAME}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT ${ODJ_TEST_DISCOVERY_TIMEOUT}
      PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
                 ENVIRONMENT "ODJ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  else()
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(EXE [==[$<TARGET_FILE:${T_NAME}>]==])
set(OUT [==[${list_file}]==])
set(LABEL ${T_LABEL})
set(TIMEOUT ${T_TIMEOUT})
set(SUITE_TIMEOUT_CAP ${ODJ_TEST_SUITE_TIMEOUT_CAP})
set(WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(SOURCE_DIR [==[${CMAKE_SOURCE_DIR}]==])
set(LIST_TIMEOUT ${ODJ_TEST_DISCOVERY_TIMEOUT})
include([==[${CMAKE_SOURCE_DIR}/cmake/OdjGtestSuites.cmake]==])
include([==[${list_file}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  endif()
  if(T_LABEL STREQUAL "e2e" OR T_LABEL STREQUAL "threads")
    if(NOT TARGET odj-tsan-tests)
      add_custom_target(odj-tsan-tests)
    endif()
    add_dependencies(odj-tsan-tests ${T_NAME})
  endif()
endfunction()

# Tests of one SDK area: tests/<area>/*_test.cpp are unit tests, tests/<area>/*_e2e.cpp end-to-end.
# The unit test files named in THREADS (as <name> of <name>_test.cpp) start real threads: they build
# into threads-<area>, labelled `threads` instead of `unit`, so the ThreadSanitizer pass builds only
# them.
function(odj_area_tests AREA)
  cmake_parse_arguments(T "" "" "LIBS;THREADS" ${ARGN})
  file(GLOB unit CONFIGURE_DEPENDS ${ODJ_SDK_DIR}/tests/${AREA}/*_test.cpp)
  file(GLOB e2e CONFIGURE_DEPENDS ${ODJ_SDK_DIR}/tests/${AREA}/*_e2e.cpp)
  set(threaded)
  foreach(name ${T_THREADS})
    set(file ${ODJ_SDK_DIR}/tests/${AREA}/${name}_test.cpp)
    if(NOT file IN_LIST unit)
      message(FATAL_ERROR "odj_area_tests(${AREA}): there is no tests/${AREA}/${name}_test.cpp")
    endif()
    list(REMOVE_ITEM unit ${file})
    list(APPEND threaded ${file})
  endforeach()
  odj_add_tests(NAME test-${AREA} LABEL unit SOURCES ${unit} LIBS oxel-sdk-${AREA} ${T_LIBS})
  odj_add_tests(NAME threads-${AREA} LABEL threads SOURCES ${threaded} LIBS oxel-sdk-${AREA} ${T_LIBS})
  odj_add_tests(NAME e2e-${AREA} LABEL e2e SOURCES ${e2e} LIBS oxel-sdk-${AREA} ${T_LIBS})
endfunction()

# odj_add_demo(NAME <program> [NO_RES] [TIMEOUT <s>] [TEST_LIBS <targets>])
# A small program of tools/<program>/src/main.cpp that shows one side of the SDK, and its
# end-to-end test tools/<program>/tests/<program>_e2e.cpp ('-' as '_') on the console simulator.
# The test knows the simulator as ODJ_CONSOLE_SIM_EXE, the program as ODJ_<PROGRAM>_EXE and, unless
# NO_RES, the built resources as ODJ_RES_DIR.
function(odj_add_demo)
  cmake_parse_arguments(D "NO_RES" "NAME;TIMEOUT" "TEST_LIBS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/tools/${D_NAME})
  add_executable(${D_NAME} ${dir}/src/main.cpp)
  target_link_libraries(${D_NAME} PRIVATE oxel-sdk)
  target_include_directories(${D_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tools/demo-common)
  if(NOT D_NO_RES AND TARGET odj-res)
    add_dependencies(${D_NAME} odj-res)
  endif()
  if(NOT ODJ_BUILD_TESTS OR NOT TARGET console-sim)
    return()
  endif()
  string(REPLACE "-" "_" stem ${D_NAME})
  string(TOUPPER ${stem} upper)
  odj_add_tests(NAME e2e-${D_NAME} LABEL e2e TIMEOUT ${D_TIMEOUT}
    SOURCES ${dir}/tests/${stem}_e2e.cpp LIBS ${D_TEST_LIBS})
  target_include_directories(e2e-${D_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tools/console-sim/tests
    ${CMAKE_SOURCE_DIR}/tools/demo-common)
  add_dependencies(e2e-${D_NAME} console-sim ${D_NAME})
  target_compile_definitions(e2e-${D_NAME} PRIVATE
    ODJ_CONSOLE_SIM_EXE="$<TARGET_FILE:console-sim>"
    ODJ_${upper}_EXE="$<TARGET_FILE:${D_NAME}>")
  if(NOT D_NO_RES)
    target_compile_definitions(e2e-${D_NAME} PRIVATE ODJ_RES_DIR="${CMAKE_BINARY_DIR}/res")
  endif()
endfunction()

# odj_folder_tests(NAME <name> DIR <tests folder> LIBS <targets> [E2E_LIBS <targets>] [E2E_TIMEOUT <s>])
# The tests of a folder outside the SDK (a program's, or a generation's parts), searched through its
# subfolders: *_test.cpp are unit tests (test-<name>, with the allocation hook), *_threads_test.cpp
# unit tests that start real threads (threads-<name>), *_e2e.cpp end-to-end runs (e2e-<name>). Each
# sees the folder on its include path.
function(odj_folder_tests)
  cmake_parse_arguments(F "" "NAME;DIR;E2E_TIMEOUT" "LIBS;E2E_LIBS" ${ARGN})
  file(GLOB_RECURSE unit CONFIGURE_DEPENDS ${F_DIR}/*_test.cpp)
  file(GLOB_RECURSE threads CONFIGURE_DEPENDS ${F_DIR}/*_threads_test.cpp)
  file(GLOB_RECURSE e2e CONFIGURE_DEPENDS ${F_DIR}/*_e2e.cpp)
  if(threads)
    list(REMOVE_ITEM unit ${threads})
  endif()
  odj_add_tests(NAME test-${F_NAME} LABEL unit SOURCES ${unit} LIBS ${F_LIBS} odj-test-alloc-hook)
  odj_add_tests(NAME threads-${F_NAME} LABEL threads SOURCES ${threads} LIBS ${F_LIBS})
  odj_add_tests(NAME e2e-${F_NAME} LABEL e2e TIMEOUT ${F_E2E_TIMEOUT} SOURCES ${e2e} LIBS ${F_LIBS} ${F_E2E_LIBS})
  foreach(t test-${F_NAME} threads-${F_NAME} e2e-${F_NAME})
    if(TARGET ${t})
      target_include_directories(${t} PRIVATE ${F_DIR})
    endif()
  endforeach()
endfunction()

# odj_add_program(NAME <program> [LIBS <targets>] [E2E_LIBS <targets>] [E2E_PROGRAMS <programs>])
# A program's folder: everything in src/ (its feature folders too) but main.cpp is the library
# <program>-app, so that the
# tests and benchmarks step the same start-up and frame the program runs. Its tests are
# tests/*_test.cpp (unit), *_threads_test.cpp (unit tests that start the program's real threads) and
# *_e2e.cpp (runs on the console simulator), each test folder on the include path. The end-to-end
# tests find the simulator as ODJ_CONSOLE_SIM_EXE and the program and E2E_PROGRAMS as
# ODJ_<NAME>_EXE (oxel-dj: ODJ_OXEL_DJ_EXE), and read its snapped frames with zlib. LIBS are linked
# beside the SDK (an earlier generation's parts).
function(odj_add_program)
  cmake_parse_arguments(P "" "NAME" "LIBS;E2E_LIBS;E2E_PROGRAMS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  list(REMOVE_ITEM sources ${dir}/src/main.cpp)
  add_library(${P_NAME}-app STATIC ${sources})
  odj_unity_build(${P_NAME}-app)
  target_include_directories(${P_NAME}-app PUBLIC ${dir}/src)
  target_link_libraries(${P_NAME}-app PUBLIC oxel-sdk ${P_LIBS})

  add_executable(${P_NAME} ${dir}/src/main.cpp)
  target_link_libraries(${P_NAME} PRIVATE ${P_NAME}-app)
  install(TARGETS ${P_NAME} RUNTIME DESTINATION bin)

  if(NOT ODJ_BUILD_TESTS)
    return()
  endif()
  odj_folder_tests(NAME ${P_NAME} DIR ${dir}/tests LIBS ${P_NAME}-app
    E2E_LIBS ${P_E2E_LIBS} PkgConfig::ZLIB E2E_TIMEOUT 900)
  foreach(t test-${P_NAME} threads-${P_NAME} e2e-${P_NAME})
    if(TARGET ${t})
      target_compile_definitions(${t} PRIVATE ODJ_RES_DIR="${CMAKE_BINARY_DIR}/res")
      add_dependencies(${t} odj-res)
    endif()
  endforeach()
  if(TARGET e2e-${P_NAME})
    target_include_directories(e2e-${P_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tools/console-sim/tests)
    add_dependencies(e2e-${P_NAME} console-sim ${P_NAME} ${P_E2E_PROGRAMS})
    target_compile_definitions(e2e-${P_NAME} PRIVATE ODJ_CONSOLE_SIM_EXE="$<TARGET_FILE:console-sim>")
    foreach(program ${P_NAME} ${P_E2E_PROGRAMS})
      string(TOUPPER ${program} macro)
      string(REPLACE "-" "_" macro ${macro})
      target_compile_definitions(e2e-${P_NAME} PRIVATE ODJ_${macro}_EXE="$<TARGET_FILE:${program}>")
    endforeach()
  endif()
endfunction()

# odj_add_fuzzer(NAME <name> SOURCES <files> [LIBS <targets>])
# A libFuzzer program fuzz-<name> of the ODJ_FUZZ build, on the fuzzers' shared root (fuzz_root.h).
# Every fuzzer and the corpus writer land in <build>/fuzz/, wherever their sources live, and build
# with the target odj-fuzzers, which is what scripts/fuzz.sh builds and runs.
function(odj_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz-${F_NAME} ${F_SOURCES})
  target_link_libraries(fuzz-${F_NAME} PRIVATE odj-fuzz-root ${F_LIBS})
  target_include_directories(fuzz-${F_NAME} PRIVATE ${ODJ_SDK_DIR}/tests)
  target_link_options(fuzz-${F_NAME} PRIVATE -fsanitize=fuzzer)
  odj_fuzz_output(fuzz-${F_NAME})
endfunction()

# Puts a program of the fuzz build into <build>/fuzz/ and under the target odj-fuzzers.
function(odj_fuzz_output TARGET)
  set_target_properties(${TARGET} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(NOT TARGET odj-fuzzers)
    add_custom_target(odj-fuzzers)
  endif()
  add_dependencies(odj-fuzzers ${TARGET})
endfunction()
