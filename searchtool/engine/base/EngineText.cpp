/*
 * Keeps the string-table lookup and the message handler that the program installs, and turns text
 * numbers, counts and file names into text fit to show. Both callbacks live in function-local
 * statics, built on first use, so they work even when called while other files' globals are being
 * set up. FormatCounts takes its format as plain data and never passes it to printf, so a wrong
 * conversion in a translated text cannot read a missing argument.
 */
#include "searchtool/engine/base/EngineText.h"

#include <algorithm>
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
    // Calling an empty std::function throws, so the state before installation, or after an empty
    // one is set, is tested first.
    if (!lookup())
        return std::nullopt;
    return lookup()(id);
}

std::string engineText(int id, const char* fallback)
{
    auto t = lookupEngineText(id);
    // Only a missing text brings in the fallback; an empty string from the table is returned as it
    // is.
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

namespace {

// One conversion as printf makes it for a long long, written out here: the run formats a text for every
// file and every hit line, and printf's own parsing of the format was a tenth of a search of small files.
void appendNumber(std::string& out, long long value, char conv, bool left, bool zero, bool plus, bool space,
                  std::size_t width)
{
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    char sign = 0;
    if (conv == 'd') {
        unsigned long long u = static_cast<unsigned long long>(value);
        if (value < 0) {
            sign = '-';
            // Negating as unsigned also covers the lowest long long, whose positive value does not
            // fit the signed type.
            u = 0 - u;
        } else if (plus) {
            sign = '+';
        } else if (space) {
            sign = ' ';
        }
        // The test comes after the digit, so that 0 still gives "0".
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
    } else {
        unsigned long long u = static_cast<unsigned long long>(value);
        const char* hex = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        const unsigned base = conv == 'u' ? 10 : 16;
        do {
            *--p = conv == 'u' ? static_cast<char>('0' + u % 10) : hex[u % 16];
            u /= base;
        } while (u);
    }
    // The sign counts toward the width: -5 in width 4 has length 2 and pad 2, giving "  -5", or
    // "-005" with the zero flag.
    const std::size_t length = static_cast<std::size_t>(end - p) + (sign ? 1 : 0);
    const std::size_t pad = width > length ? width - length : 0;
    if (!left && !zero)
        out.append(pad, ' ');
    if (sign)
        out.push_back(sign);
    if (!left && zero)
        out.append(pad, '0');
    out.append(p, end);
    if (left)
        out.append(pad, ' ');
}

} // namespace

std::string FormatCounts(std::string_view format, std::initializer_list<int64_t> values)
{
    std::string out;
    out.reserve(format.size() + 16);
    auto next = values.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            const std::size_t pct = std::min(format.find('%', i), format.size());
            out.append(format.data() + i, pct - i);
            i = pct;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // %[-0 +]*[width][l|ll](d|i|u|x|X)
        std::size_t j = i + 1;
        bool left = false, zero = false, plus = false, space = false;
        for (; j < format.size(); ++j) {
            if (format[j] == '-')
                left = true;
            else if (format[j] == '0')
                zero = true;
            else if (format[j] == '+')
                plus = true;
            else if (format[j] == ' ')
                space = true;
            else
                break;
        }
        std::size_t width = 0, widthDigits = 0;
        // At most three digits are taken, which bounds the padding. In "%1000d" the fourth digit
        // then stands where the conversion should be, so the whole text is kept as written.
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && widthDigits < 3) {
            width = width * 10 + static_cast<std::size_t>(format[j++] - '0');
            ++widthDigits;
        }
        while (j < format.size() && format[j] == 'l')
            ++j;
        const char conv = j < format.size() ? format[j] : '\0';
        // A conversion with no value left also falls through and stays visible.
        if ((conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X') &&
            next != values.end()) {
            appendNumber(out, static_cast<long long>(*next++), conv == 'i' ? 'd' : conv, left, zero && !left,
                         plus, space, width);
            i = j + 1;
            continue;
        }
        out.push_back('%'); // not a conversion we fill: keep the text as written
        // Only the "%" is passed over; what follows it is copied as ordinary text on the next
        // round.
        ++i;
    }
    return out;
}

std::string ShownName(std::string_view name)
{
    std::string shown(name);
    // The unsigned compare leaves bytes from 0x80 upward alone, so UTF-8 names stay readable.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

} // namespace searchtool
