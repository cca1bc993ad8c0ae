# Runs at install time, when the final prefix is known: the machine hive with the registration entries and
# "Install Path", the file managers' action files that run the host, and the program links in <prefix>/bin.
# TESSARON_SOURCE_DIR, QVEXT_CLASS_ID and QVEXT_MENU_TEXT come from the build.
include(${TESSARON_SOURCE_DIR}/cmake/InstallLayout.cmake)

set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
set(QVEXT_PROGRAM_FOLDER "${prefix}/${TESSARON_PROGRAM_DIR}")
# The action files name the host on their command lines; a folder needing quotes there is refused rather
# than written wrong.
if(NOT QVEXT_PROGRAM_FOLDER MATCHES "^/[A-Za-z0-9/._+-]*$")
    message(FATAL_ERROR "PREFIX must be an absolute path of letters, digits and / . _ + - only: ${prefix}")
endif()
set(QVEXT_HOST "${QVEXT_PROGRAM_FOLDER}/qvext-host")
set(QVEXT_LIBRARY "${QVEXT_PROGRAM_FOLDER}/QVEXT.so")
# The menu shows the command's text without its access-key marker; the help text also stops at the first
# "." (as the handler makes it).
string(REPLACE "&" "" QVEXT_MENU_NAME "${QVEXT_MENU_TEXT}")
string(REGEX REPLACE "\\..*$" "" QVEXT_HELP_TEXT "${QVEXT_MENU_NAME}")

set(dest "$ENV{DESTDIR}${prefix}")
set(templates "${TESSARON_SOURCE_DIR}/shellext/install")
set(written)
macro(write template target mode)
    message(STATUS "Installing: ${dest}/${target}")
    configure_file("${templates}/${template}" "${dest}/${target}" @ONLY)
    file(CHMOD "${dest}/${target}" PERMISSIONS ${mode})
    list(APPEND written "${dest}/${target}")
endmacro()
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(runnable ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

write(HKEY_LOCAL_MACHINE.reg.in "${TESSARON_PROGRAM_DIR}/HKEY_LOCAL_MACHINE.reg" "${readable}")
write(QV32.desktop.in share/applications/QV32.desktop "${readable}")
write(qvext-search-replace.desktop.in share/kio/servicemenus/qvext-search-replace.desktop "${readable}")
write(qvext_search_replace.py.in share/nautilus-python/extensions/qvext_search_replace.py "${readable}")
write(nautilus-script.in "${TESSARON_SHARE_DIR}/nautilus-scripts/Search or Replace" "${runnable}")
write(uca.xml.in "${TESSARON_SHARE_DIR}/thunar/uca.xml" "${readable}")

file(MAKE_DIRECTORY "${dest}/bin")
foreach(program IN LISTS TESSARON_LINKED_PROGRAMS)
    message(STATUS "Installing: ${dest}/bin/${program}")
    file(CREATE_LINK "../${TESSARON_PROGRAM_DIR}/${program}" "${dest}/bin/${program}" SYMBOLIC)
    list(APPEND written "${dest}/bin/${program}")
endforeach()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${written})
