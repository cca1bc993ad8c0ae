// libFuzzer target for the hive reader: any bytes parse without crashing, and what was read survives
// its own text form unchanged.
#include "platform/registry/Hive.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto hive = registry::Hive::parse(reinterpret_cast<const char*>(data), size, "HKEY_CURRENT_USER");
    const std::string text = hive.serialize();
    auto again = registry::Hive::parse(text.data(), text.size(), "HKEY_CURRENT_USER");
    if (!again.problems().empty() || again.serialize() != text)
        std::abort();
    return 0;
}
