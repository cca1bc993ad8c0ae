#pragma once
// How Jet compares text, as the database layer registers it with SQLite.
//
// jetTextCompare is the JETTEXT collation: trailing blanks are dropped from both sides, then the
// texts compare without regard to letter case (ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters fold to lower case). "abc  " equals "ABC", and " " equals "".
// jetLike is Jet's Like: * any run of characters, ? one character, # one digit, [abc] [a-z] one
// of a set, [!abc] one character not in it; letter case is ignored, trailing blanks are not.
// An unclosed [ stands for itself. Both take UTF-8 bytes and a length, never read outside them,
// never recurse, and run in time proportional to text length times pattern length at worst.
//
//   dao::jetTextCompare("Start ", "start") == 0
//   dao::jetLike("image/gif", "IMAGE/*") == true
#include <string_view>

namespace dao {

int jetTextCompare(std::string_view a, std::string_view b);
bool jetLike(std::string_view text, std::string_view pattern);

} // namespace dao
