#pragma once
// Temporary folders and files, made so that no other user can take their place.
//
//   std::string tmp = files::tempFolder();                    // $TMPDIR, else /tmp
//   std::string mine = files::privateTempFolder("QV32");      // $TMPDIR/QV32-<uid>, mode 0700, ours
//   std::string name = files::makeTempFile("QVP");            // an empty new file $TMPDIR/QVPxxxxxx
#include <string>

namespace files {

// $TMPDIR when set, else "/tmp"; without a trailing "/".
std::string tempFolder();

// A folder of this user inside the temporary folder, mode 0700, named <program>-<uid>. A name that is taken
// by something else (another owner, a link, a file) is never used: a fresh folder from mkdtemp serves
// instead. Empty when nothing can be made.
std::string privateTempFolder(const std::string& program);

// A new, empty file <folder>/<prefix>XXXXXX made with mkstemp (mode 0600); the folder defaults to
// tempFolder(). Empty on failure.
std::string makeTempFile(const std::string& prefix, const std::string& folder = std::string());

// A new folder <folder>/<prefix>XXXXXX made with mkdtemp (mode 0700). Empty on failure.
std::string makeTempFolder(const std::string& prefix, const std::string& folder = std::string());

} // namespace files
