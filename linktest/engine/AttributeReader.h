#pragma once
// Reads one attribute's value out of a collected tag text and judges how it is written.
//
// The attribute is found by its whole name (so "href" is not found in "hreflang"), outside quoted
// values; a value may be quoted with double or single quotes. The answer is a page-problem code with
// the value and a message that begins with the attribute's name:
//   0     the value, well written (or the attribute is absent: code 0 with an empty value)
//   3005  " is missing the '=' sign"                   (no value)
//   3006  " is missing the opening quote"              (no value)
//   3007  " is missing the closing quote"              (no value)
//   3008  " is missing opening and closing quote"      (the value is usable)
//   3009  " does not contain anything"                 (no value)
//   3010  " content starts with a space"               (the value, trimmed, is usable)
//   3015  " contains a '\' - should be '/'"            (the value is usable)
// Pure text work over the given bytes; linear in the tag's length.
//
//   std::string value, message;
//   int code = linktest::GetAttributeValue("href", "<a hreflang=en href='b.htm'>", value, message);
//   // code 0, value "b.htm"
#include <string>
#include <string_view>

namespace linktest {

namespace attrcode {
constexpr int Ok = 0;
constexpr int MissingEquals = 3005;
constexpr int MissingOpeningQuote = 3006;
constexpr int MissingClosingQuote = 3007;
constexpr int Unquoted = 3008;
constexpr int Empty = 3009;
constexpr int LeadingSpace = 3010;
constexpr int Backslash = 3015;
} // namespace attrcode

// `name` is the attribute's name in lower case; `tag` the tag text, ending with its ">" (a text without
// one, such as a tag cut at the page's end, ends where it ends).
int GetAttributeValue(std::string_view name, std::string_view tag, std::string& value, std::string& message);

} // namespace linktest
