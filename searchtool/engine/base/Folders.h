#pragma once
// Folders of the search-and-replace program: making the folders above a path, deleting the folder trees a
// run made, the work folder, temporary file names and the split of a "folder + mask" text.
//
// Paths are native ("/"), of any length.
//
// Deleting is deliberately narrow: DeleteDirectoryTree() removes only a folder that this program noted as
// made by its run (MakeRunFolder / NoteFolderMadeByRun), never the empty name, "/" or the home folder. It
// works from open folder descriptors and unlinks symbolic links without following them, so a link planted
// inside an extraction folder cannot lead it elsewhere. Inside such a folder everything goes, dot-folders
// included.
//
//   std::string work;
//   searchtool::GetWorkPath(work, registry::currentUser());        // ends with "/"
//   std::string folder = "/data/*.htm;*.html", mask;
//   searchtool::SplitPathMask(folder, mask);                        // "/data/", "*.htm;*.html"
#include "platform/registry/Store.h"

#include <string>

namespace searchtool {

// Makes every missing folder above `path` (the last component is never made): "a/b/c.txt" makes a and
// a/b. True when they exist afterwards. EnsureFolderPath is the same; pass folder + "/." to make a folder.
bool CreateDirectoryPath(const std::string& path);
bool EnsureFolderPath(const std::string& filePath);

// Run-made folders: a fresh folder <parent>/<prefix>XXXXXX (mode 0700), noted; "" on failure.
std::string MakeRunFolder(const std::string& parent, const std::string& prefix);
// Notes a folder the run created by other means (it must exist). False when it does not.
bool NoteFolderMadeByRun(const std::string& folder);
bool IsFolderMadeByRun(const std::string& folder);

// 0 when the folder is gone (also when it was never there); non-zero when it was refused (not made by the
// run, empty, "/", the home folder) or something in it could not be removed.
int DeleteDirectoryTree(const std::string& folder);
// The same after dropping one trailing "/".
int DeleteFolder(const std::string& folder);

// The text of a string value, or "" (missing, or of another type).
std::string ReadRegistryString(registry::Store& store, const std::string& keyPath,
                               const std::string& valueName);

// The work folder, ending with "/", created when missing. "Work Path" from `keyPath` (default: the
// program's "Settings" section) when set; otherwise the folder of `programPath` (default: the running
// program) when it lies on a fixed drive, if the user may write it, else the per-user data folder
// $XDG_DATA_HOME/<program>; on any other drive a private 0700 folder in $TMPDIR. False when no folder can
// be had.
bool GetWorkPath(std::string& out, registry::Store& store, const std::string& keyPath = std::string(),
                 const std::string& programPath = std::string(), const std::string& programName = "QV32");

// A new empty file $TMPDIR/QVPxxxxxx; false when none can be made.
bool MakeTempFileName(std::string& out);

// Splits "folder + mask" at the first ";", else the first "*", else the first "?", else the last ".", else
// the last "/", back to the "/" before it. The folder keeps its "/" and is made absolute (a relative one
// against the current folder, resolved; "" when it cannot be entered); a text without such a "/" is all
// mask and the folder is the current one. When nothing follows the "/", `mask` is left as it was. A mask
// that begins with ";" loses it.
void SplitPathMask(std::string& path, std::string& mask);

} // namespace searchtool
