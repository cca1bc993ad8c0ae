#pragma once
// The program's own temporary files and their clean-up at start-up.
//
// Temporaries live in the per-user data folder, never in the program folder or a shared one. A file
// there is the program's own when it is the parse file "parse.tmp" or its name begins with
// kTempFilePrefix and ends with ".tmp"; name new temporaries that way so a later start cleans them.
// Nothing else in the folder (test databases, reports, another program's files) is ever touched.
//
//   linktest::DeleteTempFiles(linktest::program().dataFolder);
#include <string>

namespace linktest {

inline constexpr const char* kTempFilePrefix = "~tess";

bool isProgramTempFile(const std::string& fileName);

// Deletes the program's own temporaries in `folder` (regular files and links only, no sub-folders);
// every error is ignored, so a file that cannot go stays. Returns how many were deleted.
int DeleteTempFiles(const std::string& folder);

} // namespace linktest
