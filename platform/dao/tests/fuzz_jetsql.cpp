// libFuzzer target for the database layer's readers of text: the Jet SQL translator, Jet's Like
// (its pattern may come from outside) and the JETTEXT comparison. The first byte picks the reader.
#include "platform/dao/DaoError.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/JetText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = in.find('\n');
    const std::string_view a = in.substr(0, cut);
    const std::string_view b = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    switch (data[0] % 3) {
    case 0:
        try {
            dao::translateJetSql(in, {dao::Value(1), dao::Value("x")});
        } catch (const dao::DaoError&) {
        }
        break;
    case 1:
        dao::jetLike(a, b);
        break;
    case 2: {
        const int x = dao::jetTextCompare(a, b), y = dao::jetTextCompare(b, a);
        if ((x > 0) - (x < 0) != -((y > 0) - (y < 0)))
            std::abort(); // the collation must be antisymmetric
        break;
    }
    }
    return 0;
}
