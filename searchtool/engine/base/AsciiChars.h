#pragma once
// Character tests of the engine's readers, fixed to the C locale: the files and settings the engine reads
// are byte text, and a user's locale must not change how a number, a name or a date is read.
//
//   using searchtool::ascii::isSpace;
//   while (p < text.size() && isSpace(text[p])) ++p;
//   std::string_view mask = ascii::trimSpace(typed);
//   if (ascii::endsWithNoCase(name, ".html")) ...   // the suffix is given in lower case
#include <cstddef>
#include <string_view>

namespace searchtool::ascii {

// The white space of the C library's isspace in the C locale.
constexpr bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// `text` without the white space (isSpace) at its ends.
constexpr std::string_view trimSpace(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `name` ends with `lowerSuffix`, ASCII letters of `name` compared without case.
constexpr bool endsWithNoCase(std::string_view name, std::string_view lowerSuffix)
{
    if (name.size() < lowerSuffix.size())
        return false;
    for (std::size_t i = 0; i < lowerSuffix.size(); ++i) {
        char c = name[name.size() - lowerSuffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerSuffix[i])
            return false;
    }
    return true;
}

} // namespace searchtool::ascii
