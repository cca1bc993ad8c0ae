#include "platform/shell/InternetShortcut.h"

#include "platform/files/FileWrite.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

bool hasScheme(const std::string& url)
{
    // scheme = letter *( letter / digit / "+" / "-" / "." ) ":"; one letter is a drive, not a scheme.
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

} // namespace

std::string guessProtocol(const std::string& url)
{
    if (url.empty() || hasScheme(url))
        return url;
    if (startsWithNoCase(url, "www."))
        return "http://" + url;
    if (startsWithNoCase(url, "ftp."))
        return "ftp://" + url;
    if (url.find('@') != std::string::npos && url.find('/') == std::string::npos)
        return "mailto:" + url;
    return url;
}

bool saveInternetShortcut(const std::string& path, const std::string& url, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f)
            return fail("the address holds a control character");
    const std::string text = "[InternetShortcut]\r\nURL=" + url + "\r\n";
    // A shortcut is a document of the user's, readable as the user's other files are.
    files::ReplaceOptions replace;
    replace.mode = files::ReplaceOptions::Mode::Document;
    if (files::replaceFile(path, text, replace) != files::Replaced)
        return fail(path + ": " + std::strerror(errno));
    return true;
}

} // namespace shell
