// Text routines shared by the pattern engine, item preparation, script files and the Binary Mode
// dialog: C-style backslash escapes, searching for characters that are not escaped, bracket groups,
// the program's single case-folding rule, and counted strings.
//
// Every routine works on byte strings (std::string, which may hold NUL bytes); nothing relies on
// a terminator, and every scan is a single left-to-right pass, so long runs of backslashes or
// brackets cost linear time.
//
// Case folding: bytes below 0x80 fold a-z to A-Z; bytes from 0x80 upward use the locale's
// single-byte mapping, which is the identity in a multi-byte (UTF-8) locale. Every case-blind
// compare of the search tool goes through upperByte()/lowerByte() so they all agree.
//
//   std::string s = "a\\tb";   // the four bytes a \ t b
//   DecodeEscapes(s);          // now the three bytes a TAB b
//   FindUnescaped("a\\*b*", '*');  // 4: the first star is escaped
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace searchtool {

// The one upper/lower-casing rule of the search tool (see the file comment).
unsigned char upperByte(unsigned char c);
unsigned char lowerByte(unsigned char c);
// 256-entry table of upperByte, for inner loops.
const unsigned char* upperTable();
// Re-reads the locale's single-byte mapping (call after setlocale(LC_CTYPE, ...)).
void refreshCaseTables();

// Upper-cases a string in place by the one rule.
void UpperCasePattern(std::string& s);
void LowerCaseText(std::string& s);

// Reads a 16-bit little-endian length and that many bytes. A length of 0 leaves `out` as it was.
// Returns false when the stream fails or holds fewer bytes than the length promises (then `out`
// may hold part of the text).
bool ReadCountedString(std::string& out, std::istream& in);
// The same over a byte buffer; `pos` moves past what was read.
bool ReadCountedString(std::string& out, const char* data, std::size_t size, std::size_t& pos);

// Decodes C-style escapes in place: \a \b \f \n \r \t \v \? \' \" \\, a backslash followed by a
// digit reads up to 4 characters as strtol with base 0 (so \65, \0101, \0x41 are all 'A'), any
// other escaped character stands for itself, and a trailing backslash is dropped.
void DecodeEscapes(std::string& s);
// Decodes one escape sequence starting at s[pos] == '\\'. Appends the decoded byte (if any) to out
// and returns the number of characters consumed (1 for a trailing backslash).
std::size_t DecodeOneEscape(std::string_view s, std::size_t pos, std::string& out);

std::int64_t FindChar(std::string_view s, char c);
// True when s[index] is preceded by an odd number of consecutive backslashes.
bool IsEscaped(std::string_view s, std::size_t index);
std::int64_t FindUnescaped(std::string_view s, char c);
// Smallest index of an unescaped character of `set`, or -1.
std::int64_t FindUnescapedAny(std::string_view s, std::string_view set);
// start: first unescaped `open`; end: just after its matching unescaped `close` (only brackets of
// this one kind nest). Both -1 when there is no opening bracket or it is not closed.
void FindGroupMatch(std::string_view s, char open, char close, std::int64_t& start, std::int64_t& end);
// Index just after the group that begins the string (its first or second character being "(", or
// else "["), 0 when it does not begin with a group, -1 when the group is not closed or the string
// has a single character.
std::int64_t FindGroupEnd(std::string_view s);

// True when `length` equals upper.size() and every byte, upper-cased, equals upper's byte.
bool EqualsUpperCased(std::string_view upper, const char* bytes, std::size_t length);

// countOnly false: puts a backslash before every c and returns how many. countOnly true: leaves s
// alone and counts the occurrences of c that do not begin an escape sequence (those a user would
// still have to double).
int EscapeChar(std::string& s, char c, bool countOnly);
// EscapeChar for each character of `set` in order; the total of backslashes put in.
int EscapeChars(std::string& s, std::string_view set);

// Replaces every occurrence of `find` (ignoring case, left to right, no overlap) by `replacement`;
// the rest of s keeps its case. An empty `find` changes nothing.
void ReplaceAllNoCase(std::string& s, std::string_view find, std::string_view replacement);

} // namespace searchtool
