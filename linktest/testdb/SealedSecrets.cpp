#include "linktest/testdb/SealedSecrets.h"

#include "linktest/testdb/Base64.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "platform/files/FileWrite.h"
#include "platform/files/ProgramFolders.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linktest {
namespace {

constexpr std::string_view kMark = "~1";
using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

bool g_told = false;

void tellOnce(const std::string& text)
{
    if (g_told)
        return;
    g_told = true;
    prompter().message(text, MsgIcon::Exclamation);
}

void tellUnreadable()
{
    tellOnce(joinLines({"A stored password could not be read: it was saved by another user or on another "
                        "computer, or the key that protects it is lost.",
                        "Please enter the password again in the test's options."}));
}

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string keyFolder()
{
    return files::userConfigFolder() + "/" + program().appName;
}

// Reads the key; false when there is none or it is not a key.
bool readKey(Key& key)
{
    const int fd = ::open(SecretKeyPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    size_t got = 0;
    unsigned char extra = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    const bool longer = ::read(fd, &extra, 1) > 0;
    ::close(fd);
    return got == key.size() && !longer;
}

// The key, made when the user has none yet. A key file that exists but is no key is left alone:
// replacing it would lose every password sealed with it.
bool obtainKey(Key& key)
{
    if (readKey(key))
        return true;
    const std::string path = SecretKeyPath();
    if (!files::makeFolders(keyFolder(), 0700))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == EEXIST && readKey(key); // made meanwhile by another instance
    randombytes_buf(key.data(), key.size());
    bool ok = files::writeAll(fd, key.data(), key.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        sodium_memzero(key.data(), key.size());
    }
    return ok;
}

bool decodeBase64Quietly(std::string_view text, std::string& bytes)
{
    // Base64Decode shows a box for a wrong length; a damaged sealed value only reads as unreadable.
    if (text.empty() || text.size() % 4 != 0)
        return false;
    return Base64Decode(text, bytes);
}

} // namespace

std::string SecretKeyPath()
{
    return keyFolder() + "/secret.key";
}

void ResetSecretNotice()
{
    g_told = false;
}

bool IsSealedSecret(std::string_view stored)
{
    return stored.substr(0, kMark.size()) == kMark;
}

std::size_t SealedLength(std::size_t clearLength)
{
    const std::size_t raw = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clearLength;
    return kMark.size() + 4 * ((raw + 2) / 3);
}

bool SealSecret(std::string_view clear, std::string& sealed)
{
    sealed.clear();
    if (clear.empty())
        return true;
    Key key;
    if (!sodiumReady() || !obtainKey(key)) {
        tellOnce(joinLines({"A password could not be stored protected: the key file " + SecretKeyPath() +
                                " cannot be made or read.",
                            "The password has not been saved."}));
        return false;
    }
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), out,
                          key.data());
    sodium_memzero(key.data(), key.size());
    std::string encoded;
    Base64Encode(box, encoded);
    sealed = std::string(kMark) + encoded;
    return true;
}

bool OpenSecret(std::string_view stored, std::string& clear)
{
    clear.clear();
    if (!IsSealedSecret(stored)) {
        clear = std::string(stored);
        return true;
    }
    std::string box;
    Key key;
    const size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!sodiumReady() || !decodeBase64Quietly(stored.substr(kMark.size()), box) || box.size() < overhead ||
        !readKey(key)) {
        tellUnreadable();
        return false;
    }
    std::string out(box.size() - overhead, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(box.data());
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                              in + crypto_secretbox_NONCEBYTES,
                                              box.size() - crypto_secretbox_NONCEBYTES, in, key.data());
    sodium_memzero(key.data(), key.size());
    if (rc != 0) {
        sodium_memzero(out.data(), out.size());
        tellUnreadable();
        return false;
    }
    clear = std::move(out);
    return true;
}

} // namespace linktest
