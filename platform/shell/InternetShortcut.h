#pragma once
// Internet shortcuts: the ".url" files that stand for a web address.
//
// A shortcut file is the text "[InternetShortcut]", then "URL=" and the address, each line ended with CR LF;
// Linux file managers open such files with the browser, as the shortcut object's own form. It is written to
// a temporary name in the same folder and renamed over the old file, so a reader never sees half a file.
// An address with a line break or another control character is refused: it would add lines of its own.
//
//   std::string url = shell::guessProtocol("www.example.org");     // "http://www.example.org"
//   shell::saveInternetShortcut(shell::desktopFolder() + "/Example.url", url);      // UserFolders.h
#include <string>

namespace shell {

// The address with the scheme it lacks: "www.x" gives "http://www.x", "ftp.x" "ftp://ftp.x", "a@b.c"
// "mailto:a@b.c". An address that has a scheme, and any other text, stays as it is.
std::string guessProtocol(const std::string& url);

// Writes the shortcut file `path` for `url`. False, with the reason in `error`, when the address holds a
// control character or the file cannot be written.
bool saveInternetShortcut(const std::string& path, const std::string& url, std::string* error = nullptr);

} // namespace shell
