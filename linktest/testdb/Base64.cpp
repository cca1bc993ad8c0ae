#include "linktest/testdb/Base64.h"

#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"

namespace linktest {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabetIndex(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

void Base64Encode(std::string_view text, std::string& result)
{
    result.clear();
    result.reserve((text.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const std::size_t n = text.size() - i < 3 ? text.size() - i : 3;
        std::uint32_t group = static_cast<unsigned char>(text[i]) << 16;
        if (n > 1)
            group |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (n > 2)
            group |= static_cast<unsigned char>(text[i + 2]);
        result += kAlphabet[(group >> 18) & 63];
        result += kAlphabet[(group >> 12) & 63];
        result += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        result += n > 2 ? kAlphabet[group & 63] : '=';
    }
}

void BasicCredentials(std::string_view id, std::string_view password, std::string& result)
{
    std::string joined;
    joined.reserve(id.size() + 1 + password.size());
    joined.append(id).append(":").append(password);
    Base64Encode(joined, result);
}

bool Base64Decode(std::string_view text, std::string& result)
{
    result.clear();
    if (text.size() % 4 != 0) {
        prompter().ask(
            joinLines({"The input string for decoding is an incorrect length (must be a multiple of 4)",
                       "String length is " + std::to_string(text.size())}),
            MsgIcon::None, MsgButtons::Ok, program().appName, MsgAnswer::Ok);
        return false;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const int a = alphabetIndex(text[i]);
        const int b = alphabetIndex(text[i + 1]);
        if (a < 0 || b < 0)
            return false;
        if (text[i + 2] == '=') {
            // One byte; the fourth character is not looked at.
            if (!last)
                return false;
            out += static_cast<char>((a << 2) | (b >> 4));
            break;
        }
        const int c = alphabetIndex(text[i + 2]);
        if (c < 0)
            return false;
        if (text[i + 3] == '=') {
            if (!last)
                return false;
            out += static_cast<char>((a << 2) | (b >> 4));
            out += static_cast<char>(((b & 15) << 4) | (c >> 2));
            break;
        }
        const int d = alphabetIndex(text[i + 3]);
        if (d < 0)
            return false;
        const std::uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
        out += static_cast<char>((group >> 16) & 0xFF);
        out += static_cast<char>((group >> 8) & 0xFF);
        out += static_cast<char>(group & 0xFF);
    }
    result = std::move(out);
    return true;
}

} // namespace linktest
