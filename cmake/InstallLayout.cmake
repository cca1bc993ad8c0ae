# Where `make install` puts everything, relative to the prefix; `make uninstall` removes the same names.
# The programs share one program folder, as they expect: each finds its companions beside itself, and the
# extension finds QV32 and the machine hive beside itself.
set(TESSARON_PROGRAM_DIR "lib/tessaron")
set(TESSARON_SHARE_DIR "share/tessaron")

# Started from the command line, so also linked from <prefix>/bin.
set(TESSARON_LINKED_PROGRAMS Tessaron21 QV32)

# Companion files, taken from the build's program folder: the two programs' help pages and the pictures the
# link test's reports copy.
set(TESSARON_COMPANIONS
    tesshelp21.html QV.html
    backgrnd.jpg broke.gif folder.gif htmlpage.gif images.gif skipped.gif question.gif)

# The JETTEXT collation for the stock sqlite3 shell, beside the program whose test databases need it.
set(TESSARON_SQLITE_EXTENSIONS jettext.so)

# Everything in the program folder.
set(TESSARON_PROGRAM_FILES Tessaron21 QV32 qvext-host QVEXT.so ${TESSARON_SQLITE_EXTENSIONS} HKEY_LOCAL_MACHINE.reg
    ${TESSARON_COMPANIONS})

# The file managers' action files.
set(TESSARON_ACTION_FILES
    share/applications/QV32.desktop
    share/kio/servicemenus/qvext-search-replace.desktop
    share/nautilus-python/extensions/qvext_search_replace.py
    "${TESSARON_SHARE_DIR}/nautilus-scripts/Search or Replace"
    ${TESSARON_SHARE_DIR}/thunar/uca.xml)
