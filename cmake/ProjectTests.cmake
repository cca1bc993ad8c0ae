# project_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>])
# One GoogleTest program per unit, registered with CTest under its own name. Every test runs
# without a display, in a scratch folder of its own, and knows where its fixtures are.
function(project_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
        PROJECT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        PROJECT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(work ${CMAKE_BINARY_DIR}/testwork/${name})
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${work})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp;HOME=${work}/home;XDG_CONFIG_HOME=${work}/config;XDG_DATA_HOME=${work}/data;TMPDIR=${work}/tmp;${T_ENV}")
    file(MAKE_DIRECTORY ${work}/home ${work}/config ${work}/data ${work}/tmp)
endfunction()

# project_add_tests(<prefix> LIBS <targets...> TESTS <names...> [ENV <VAR=value...>]): one test program per
# name, built from tests/<name>.cpp of this folder and registered as <prefix>_<name>.
function(project_add_tests prefix)
    cmake_parse_arguments(T "" "" "LIBS;TESTS;ENV" ${ARGN})
    foreach(stem IN LISTS T_TESTS)
        project_add_test(${prefix}_${stem} SOURCES tests/${stem}.cpp LIBS ${T_LIBS} ENV ${T_ENV})
    endforeach()
endfunction()
