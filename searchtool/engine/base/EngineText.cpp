#include "searchtool/engine/base/EngineText.h"

#include <cstdio>

namespace searchtool {
namespace {

TextLookup& lookup()
{
    static TextLookup l;
    return l;
}

MessageHandler& handler()
{
    static MessageHandler h;
    return h;
}

} // namespace

void setTextLookup(TextLookup l)
{
    lookup() = std::move(l);
}

std::optional<std::string> lookupEngineText(int id)
{
    if (!lookup())
        return std::nullopt;
    return lookup()(id);
}

std::string engineText(int id, const char* fallback)
{
    auto t = lookupEngineText(id);
    return t ? *t : std::string(fallback);
}

void setMessageHandler(MessageHandler h)
{
    handler() = std::move(h);
}

void showEngineMessage(const std::string& text)
{
    if (handler())
        handler()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

std::string FormatCounts(std::string_view format, std::initializer_list<int64_t> values)
{
    std::string out;
    out.reserve(format.size() + 16);
    auto next = values.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // %[-0 +]*[width][l|ll|I64](d|i|u|x|X)
        std::size_t j = i + 1;
        std::string spec = "%";
        while (j < format.size() &&
               (format[j] == '-' || format[j] == '0' || format[j] == ' ' || format[j] == '+'))
            spec.push_back(format[j++]);
        std::size_t widthDigits = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && widthDigits < 3) {
            spec.push_back(format[j++]);
            ++widthDigits;
        }
        while (j < format.size() && format[j] == 'l')
            ++j;
        char conv = j < format.size() ? format[j] : '\0';
        if ((conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X') &&
            next != values.end()) {
            spec += "ll";
            spec.push_back(conv == 'i' ? 'd' : conv);
            char buf[64];
            const long long v = static_cast<long long>(*next++);
            const int n = std::snprintf(buf, sizeof buf, spec.c_str(), v);
            if (n > 0)
                out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n)
                                                                         : sizeof buf - 1);
            i = j + 1;
            continue;
        }
        out.push_back('%'); // not a conversion we fill: keep the text as written
        ++i;
    }
    return out;
}

std::string ShownName(std::string_view name)
{
    std::string shown(name);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

} // namespace searchtool
