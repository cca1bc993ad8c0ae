// A stand-in for QV32: writes the arguments it was started with, NUL-separated and program path first,
// into the file $FAKE_QV32_RECORD (whole, under a temporary name renamed into place, so a reader never
// sees half), and ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* record = std::getenv("FAKE_QV32_RECORD");
    if (!record || !*record)
        return 1;
    std::string text;
    for (int i = 0; i < argc; ++i) {
        text += argv[i];
        text += '\0';
    }
    const std::string temp = std::string(record) + ".part" + std::to_string(::getpid());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return 1;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), record) != 0)
        return 1;
    return 0;
}
