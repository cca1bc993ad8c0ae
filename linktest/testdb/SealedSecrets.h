#pragma once
// Sealing of the passwords a test keeps (the proxy password, the password field of the start-URL
// and ID/password list entries, UniqueURL.Password), so that a test database never holds one
// readable. Base64 is no protection; this is.
//
// A per-user random key lives in a file of its own, "secret.key" in the program's folder below the
// user's config folder (folder 0700, file 0600, never in a test database); it is made the first
// time a value is sealed. Each value is sealed with an authenticated cipher (crypto_secretbox) and
// stored as "~1" followed by Base64 of nonce and ciphertext.
//
// Guarantees:
//   - An empty value is stored empty; a sealed value never equals the readable one.
//   - A stored value without the "~1" mark is a readable one from an earlier version: it is read
//     as it stands (and sealed at the next save by the caller).
//   - A sealed value that cannot be opened (another user's, a lost or damaged key, a changed text)
//     reads as the empty password; the user is told once, by one box, until ResetSecretNotice().
//     The sealed text is never handed on as a password.
//   - A password of up to kMaxSealablePassword bytes seals into at most 255 characters.
//
//   std::string stored;
//   linktest::SealSecret("s3cret", stored);     // "~1...."
//   std::string clear;
//   linktest::OpenSecret(stored, clear);        // "s3cret"
#include <cstddef>
#include <string>
#include <string_view>

namespace linktest {

constexpr std::size_t kMaxSealablePassword = 149;

// The sealed form of `clear` in `sealed` ("" for ""). False when no key can be had (the folder or
// the file cannot be written, or the key file is damaged): `sealed` is then empty and the user has
// been told once; nothing readable is ever stored instead.
bool SealSecret(std::string_view clear, std::string& sealed);

// The readable form of a stored value. True for an empty value, a readable one, and a sealed one
// that opens; false (with `clear` empty, the user told once) for a sealed one that does not.
bool OpenSecret(std::string_view stored, std::string& clear);

// True when `stored` carries the sealed mark.
bool IsSealedSecret(std::string_view stored);

// The length the sealed form of a `clearLength`-byte value has.
std::size_t SealedLength(std::size_t clearLength);

// Lets the next value that cannot be opened tell the user again (the settings load calls it).
void ResetSecretNotice();

// The key file's path (for tests and the documentation).
std::string SecretKeyPath();

} // namespace linktest
