# odj_sdk_area(NAME <area> GLOBS <patterns relative to oxel-sdk/src> [EXCLUDE <regex>] [LIBS <targets>])
# One static library per area of the SDK, so that an area builds and tests on its own.
function(odj_sdk_area)
  cmake_parse_arguments(A "" "NAME;EXCLUDE" "GLOBS;LIBS" ${ARGN})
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
  target_include_directories(oxel-sdk-${A_NAME} PUBLIC ${ODJ_SDK_DIR}/include PRIVATE ${ODJ_SDK_DIR}/src)
  target_link_libraries(oxel-sdk-${A_NAME} PUBLIC ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY ODJ_SDK_AREAS oxel-sdk-${A_NAME})
endfunction()

# Test code needs neither the full optimisation nor the full debug information of the code it
# tests: compiled lighter (line tables only), the tests build in half the time.
function(odj_light_test_build TARGET)
  target_compile_options(${TARGET} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
endfunction()

# odj_add_tests(NAME <exe> LABEL unit|e2e SOURCES <files> LIBS <targets>)
# One GoogleTest executable; every test runs as its own CTest entry (a fresh process each).
function(odj_add_tests)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ODJ_BUILD_TESTS OR NOT T_SOURCES)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  odj_light_test_build(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} odj-test-support GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${ODJ_SDK_DIR}/src ${ODJ_SDK_DIR}/tests)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "ODJ_SOURCE_DIR=${CMAKE_SOURCE_DIR};ODJ_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# Tests of one SDK area: tests/<area>/*_test.cpp are unit tests, tests/<area>/*_e2e.cpp end-to-end.
function(odj_area_tests AREA)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB unit CONFIGURE_DEPENDS ${ODJ_SDK_DIR}/tests/${AREA}/*_test.cpp)
  file(GLOB e2e CONFIGURE_DEPENDS ${ODJ_SDK_DIR}/tests/${AREA}/*_e2e.cpp)
  odj_add_tests(NAME test-${AREA} LABEL unit SOURCES ${unit} LIBS oxel-sdk-${AREA} ${T_LIBS})
  odj_add_tests(NAME e2e-${AREA} LABEL e2e SOURCES ${e2e} LIBS oxel-sdk-${AREA} ${T_LIBS})
endfunction()
