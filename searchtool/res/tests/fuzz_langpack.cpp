// libFuzzer target for the language-pack and string-table reader.
#include "searchtool/res/LanguagePack.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    searchtool::LanguagePack pack = searchtool::parseLanguagePack(reinterpret_cast<const char*>(data), size);
    (void)pack;
    return 0;
}
