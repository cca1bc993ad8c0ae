// Feeds arbitrary bytes to the answer reader as a parse file's content, through windows of several
// sizes, then the rest of it to the robots.txt reader, and checks what they give: codes of the known
// forms, lengths within the answer, rules lower case and storable.
#include "linktest/engine/ResponseReader.h"
#include "linktest/engine/RobotsTxt.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace linktest;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t capacity : {std::size_t(16), std::size_t(61), PageWindow::kCapacity}) {
        for (const char* method : {"GET", "HEAD"}) {
            MemoryPageWindow window(bytes, capacity);
            ResponseHeader header;
            bool closeFile = false;
            check(readResponseHeaderFrom(window, method, true, nullptr, header, closeFile));
            check(header.code.size() == 3 || header.code == "2003" || header.code == "2004");
            if (header.code.size() == 3 && !closeFile) {
                check(window.bytesToRead() <= size);
                for (const std::string& rule : collectRobotsRules(window)) {
                    check(!rule.empty() && rule.size() <= kMaxRobotRuleLength);
                    for (char c : rule) {
                        check(!(c >= 'A' && c <= 'Z') && static_cast<unsigned char>(c) > 0x20);
                    }
                }
                check(window.exhausted() || window.charactersLeft() <= size);
            }
        }
    }
    return 0;
}
