// The library's version facts, read-only data in a section of their own, where `readelf -p .qvext.version
// QVEXT.so` shows them.
namespace shellext {

__attribute__((section(".qvext.version"), used)) extern const char kVersionInfo[] =
    "FileDescription=Tolvane Shell Extension DLL\n"
    "OriginalFilename=QVEXT.so\n"
    "FileVersion=0, 1, 1, 0\n"
    "ProductVersion=0, 1, 1, 0\n";

} // namespace shellext
