# project_headers(<target>): the headers of this folder become visible, under their path from the source
# root ("platform/files/FileStatus.h"), to the target itself and to every target that links it, and to
# no other. The include root each target exports is a folder of the build tree holding one link, to this
# folder; so a target sees the headers of itself and of what it links, and an include of anything else
# fails to compile. docs/architecture.md says what each target may link.
function(project_headers target)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
