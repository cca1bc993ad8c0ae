#include "linktest/engine/AttributeReader.h"

#include "linktest/testdb/UrlParser.h"

namespace linktest {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// A single quote opens a quoted stretch only where a value begins (after "=" and blanks): elsewhere it
// is an apostrophe in unquoted text. A double quote opens one anywhere.
bool opensQuotedStretch(std::string_view body, std::size_t i)
{
    if (body[i] == '"')
        return true;
    std::size_t k = i;
    while (k > 0 && isBlank(body[k - 1]))
        --k;
    return k > 0 && body[k - 1] == '=';
}

int result(int code, std::string_view name, const char* text, std::string& message)
{
    message = std::string(name) + text;
    return code;
}

} // namespace

int GetAttributeValue(std::string_view name, std::string_view tag, std::string& value, std::string& message)
{
    value.clear();
    message.clear();
    // The tag's end is its ">"; everything before it is the body searched.
    const std::string_view body = (!tag.empty() && tag.back() == '>') ? tag.substr(0, tag.size() - 1) : tag;
    if (name.empty())
        return attrcode::Ok;

    // 1. Find a blank followed by the whole name, skipping quoted stretches.
    std::size_t after = std::string_view::npos; // position right after the name
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (isQuote(c) && opensQuotedStretch(body, i)) {
            const std::size_t close = body.find(c, i + 1);
            if (close == std::string_view::npos)
                return attrcode::Ok; // an unclosed quote ends the search
            i = close;
            continue;
        }
        if (!isBlank(c) || i + 1 + name.size() > body.size())
            continue;
        if (!AsciiEqualNoCase(body.substr(i + 1, name.size()), name))
            continue;
        const std::size_t end = i + 1 + name.size();
        if (end == body.size() || body[end] == '=' || isBlank(body[end])) {
            after = end;
            break;
        }
    }
    if (after == std::string_view::npos)
        return attrcode::Ok;

    // 2. Only blanks may stand between the name and its "=".
    std::size_t pos = after;
    while (pos < body.size() && isBlank(body[pos]))
        ++pos;
    if (pos >= body.size() || body[pos] != '=')
        return result(attrcode::MissingEquals, name, " is missing the '=' sign", message);
    ++pos;

    // 3. Blanks after the "=".
    while (pos < body.size() && isBlank(body[pos]))
        ++pos;
    if (pos >= body.size())
        return result(attrcode::Empty, name, " does not contain anything", message);

    // 4./5. A quoted value.
    if (isQuote(body[pos])) {
        const char quote = body[pos];
        const std::size_t close = body.find(quote, pos + 1);
        if (close == std::string_view::npos)
            return result(attrcode::MissingClosingQuote, name, " is missing the closing quote", message);
        const std::string_view raw = body.substr(pos + 1, close - pos - 1);
        int code = attrcode::Ok;
        const char* text = "";
        if (!raw.empty() && raw.front() == ' ') {
            code = attrcode::LeadingSpace;
            text = " content starts with a space";
        }
        const std::string_view trimmed = TrimBlanks(raw);
        if (trimmed.empty())
            return result(attrcode::Empty, name, " does not contain anything", message);
        value = std::string(trimmed);
        if (code == attrcode::Ok && trimmed.find('\\') != std::string_view::npos) {
            code = attrcode::Backslash;
            text = " contains a '\\' - should be '/'";
        }
        if (code != attrcode::Ok)
            return result(code, name, text, message);
        return attrcode::Ok;
    }

    // 6. An unquoted value runs to the next blank or the tag's end.
    std::size_t end = pos;
    while (end < body.size() && !isBlank(body[end]))
        ++end;
    const std::string_view raw = body.substr(pos, end - pos);
    if (raw.find('"') != std::string_view::npos)
        return result(attrcode::MissingOpeningQuote, name, " is missing the opening quote", message);
    value = std::string(TrimBlanks(raw));
    return result(attrcode::Unquoted, name, " is missing opening and closing quote", message);
}

} // namespace linktest
