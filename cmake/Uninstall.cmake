# make uninstall: cmake -DPREFIX=<prefix> -P Uninstall.cmake, with DESTDIR in the environment as for the
# install. Removes exactly the names make install writes, then the project's own folders when empty.
if(NOT PREFIX)
    message(FATAL_ERROR "PREFIX is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/InstallLayout.cmake)
set(root "$ENV{DESTDIR}${PREFIX}")

set(names)
foreach(file IN LISTS TESSARON_PROGRAM_FILES)
    list(APPEND names "${TESSARON_PROGRAM_DIR}/${file}")
endforeach()
foreach(program IN LISTS TESSARON_LINKED_PROGRAMS)
    list(APPEND names "bin/${program}")
endforeach()
list(APPEND names ${TESSARON_ACTION_FILES})

foreach(name IN LISTS names)
    set(path "${root}/${name}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
        message(STATUS "Removing: ${path}")
        file(REMOVE "${path}")
    endif()
endforeach()
# What Python compiled from the GNOME Files extension.
file(GLOB compiled "${root}/share/nautilus-python/extensions/__pycache__/qvext_search_replace.*")
if(compiled)
    file(REMOVE ${compiled})
endif()

foreach(folder
        "${TESSARON_SHARE_DIR}/nautilus-scripts" "${TESSARON_SHARE_DIR}/thunar" "${TESSARON_SHARE_DIR}"
        "${TESSARON_PROGRAM_DIR}")
    set(path "${root}/${folder}")
    if(IS_DIRECTORY "${path}")
        file(GLOB left "${path}/*")
        if(left)
            message(STATUS "Left in place (not empty): ${path}")
        else()
            file(REMOVE_RECURSE "${path}") # empty, as just seen
        endif()
    endif()
endforeach()
