# make install (PREFIX, DESTDIR): the programs with their companions, the extension and its host in the
# program folder; then, at install time when the final prefix is known, the registration entries (the
# machine hive with "Install Path"), the file managers' action files and the links in <prefix>/bin.
include(${CMAKE_CURRENT_LIST_DIR}/InstallLayout.cmake)

install(TARGETS Tessaron21 QV32 qvext-host RUNTIME DESTINATION ${TESSARON_PROGRAM_DIR})
# jettext.so (platform/dao) lies beside Tessaron21, as the README's sqlite3 examples load it.
install(TARGETS QVEXT jettext LIBRARY DESTINATION ${TESSARON_PROGRAM_DIR})
# The report pictures are drawn by linktest/reports; the layout names them so that make uninstall, which
# runs without the build, removes them too. A picture the layout does not name would be left out.
get_directory_property(report_pictures DIRECTORY ${CMAKE_SOURCE_DIR}/linktest/reports DEFINITION report_pictures)
foreach(picture IN LISTS report_pictures)
    if(NOT picture IN_LIST TESSARON_COMPANIONS)
        message(FATAL_ERROR "cmake/InstallLayout.cmake does not name the report picture ${picture}")
    endif()
endforeach()
list(TRANSFORM TESSARON_COMPANIONS PREPEND ${CMAKE_BINARY_DIR}/bin/ OUTPUT_VARIABLE companion_files)
install(FILES ${companion_files} DESTINATION ${TESSARON_PROGRAM_DIR})

install(CODE "
    set(TESSARON_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
    set(QVEXT_CLASS_ID \"${QVEXT_CLASS_ID}\")
    set(QVEXT_MENU_TEXT \"${QVEXT_MENU_TEXT}\")
")
install(SCRIPT ${CMAKE_SOURCE_DIR}/shellext/install/InstallActions.cmake)

# make uninstall, from the build tree too.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DPREFIX=${CMAKE_INSTALL_PREFIX} -P ${CMAKE_CURRENT_LIST_DIR}/Uninstall.cmake
    COMMENT "Removing what make install put under ${CMAKE_INSTALL_PREFIX}")
