# project_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] [INCLUDES <folders...>] SEEDS <folders...>)
# One libFuzzer target (clang, -DBUILD_FUZZ=ON), with the address and undefined-behaviour sanitizers.
# The sources it reads are listed in SOURCES, so that they carry the fuzzer's coverage instrumentation;
# INCLUDES gives it include roots of targets whose sources it compiles without linking them. SEEDS are
# the folders of its seed inputs, relative to this folder: `make fuzz` runs it over them (see README).
set(PROJECT_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)

function(project_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES;SEEDS" ${ARGN})
    if(NOT F_SEEDS)
        message(FATAL_ERROR "project_add_fuzzer(${name}): no SEEDS folder")
    endif()
    add_executable(${name} ${F_SOURCES})
    target_include_directories(${name} PRIVATE ${F_INCLUDES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_options(${name} PRIVATE ${PROJECT_FUZZ_FLAGS})
    target_link_options(${name} PRIVATE ${PROJECT_FUZZ_FLAGS})
    set(line ${name})
    foreach(seeds IN LISTS F_SEEDS)
        if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${seeds})
            message(FATAL_ERROR "project_add_fuzzer(${name}): no folder ${seeds}")
        endif()
        string(APPEND line "\t${CMAKE_CURRENT_SOURCE_DIR}/${seeds}")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY PROJECT_FUZZERS ${name})
    set_property(GLOBAL APPEND PROPERTY PROJECT_FUZZER_LINES "${line}")
endfunction()

# project_write_fuzzer_list(<file>): one line per fuzzer, "<name>\t<seed folder>...", for
# scripts/run-fuzzers.sh; and the target `fuzzers` that builds them all. Call it last.
function(project_write_fuzzer_list file)
    get_property(names GLOBAL PROPERTY PROJECT_FUZZERS)
    get_property(lines GLOBAL PROPERTY PROJECT_FUZZER_LINES)
    list(JOIN lines "\n" content)
    file(WRITE ${file} "${content}\n")
    add_custom_target(fuzzers)
    add_dependencies(fuzzers ${names})
endfunction()
