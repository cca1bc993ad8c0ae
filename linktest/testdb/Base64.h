#pragma once
// Base64 (the standard alphabet with "=" fill, no line breaks) for the password field of the option
// lists and for the value of the Authorization and Proxy-Authorization lines.
//
// Base64 is an encoding, not protection: stored passwords are sealed elsewhere, and a Basic value must
// never be shown or logged. The routines work on bytes, so any text survives a round trip unchanged.
//
//   std::string basic;
//   linktest::BasicCredentials("user", "secret", basic);   // "dXNlcjpzZWNyZXQ="
//   std::string back;
//   linktest::Base64Decode(basic, back);                     // "user:secret"
#include <string>
#include <string_view>

namespace linktest {

// The Base64 form of `text`; empty for an empty text.
void Base64Encode(std::string_view text, std::string& result);

// The Base64 form of id + ":" + password.
void BasicCredentials(std::string_view id, std::string_view password, std::string& result);

// The bytes back from their Base64 form. A length that is not a multiple of 4 shows the program's
// "incorrect length" box (OK only, no icon, the application name as title; unattended runs write it to
// standard error) and gives an empty result. Text that is not Base64 at all (a character outside the
// alphabet, "=" anywhere but the last two places of the last group) gives an empty result without a
// box: only a hand-edited database holds such a value. Returns false for either of these two faults.
bool Base64Decode(std::string_view text, std::string& result);

} // namespace linktest
