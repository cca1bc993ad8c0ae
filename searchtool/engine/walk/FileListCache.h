#pragma once
// CFileListCache: the file list of the last run, so that the next run over the same mask text, path text
// and subfolder setting (with "Cache File List" on) can skip the folder walk.
//
// The key texts compare exactly (case counts). When the path text names a script ("Use Script file: "
// + name), the script's last-write time and size are remembered too, and a saved change to the script
// makes the cache miss. A reused list is a copy: the cache keeps its own until it is cleared or replaced.
// The cache knows nothing of files created or deleted since: the run's users clear it where the Parts
// say (a stop, collect and clipboard runs, the options command, a pattern error).
//
//   if (!cache.CanReuse(list, mask, path, subdirs)) BuildFileList(list, ...);
//   ... the run ...
//   cache.Remember(list, mask, path, subdirs);   // takes the run's list over
#include "searchtool/engine/walk/FileInfo.h"
#include "searchtool/engine/walk/FileList.h"

#include <string>
#include <string_view>

namespace searchtool {

// The length of the "Use Script file: " prefix (string 2150) when `text` begins with it and is longer;
// else 0.
std::size_t MatchScriptPrefix(std::string_view text);

class CFileListCache
{
public:
    CFileList m_list;
    std::string m_strMask;
    std::string m_strPath;
    CFileInfo m_scriptStatus; // of the script the path text names; empty name otherwise
    int32_t m_bSubdir = 0;

    // Takes over `list` (which is left without masks and paths) with the texts it was built from.
    void Remember(CFileList& list, const std::string& mask, const std::string& path, bool subdir);
    // True, after copying the remembered list into `list`, when the key matches and IsUnchanged().
    bool CanReuse(CFileList& list, const std::string& mask, const std::string& path, bool subdir);
    // True unless the remembered script file's last-write time or size differs now.
    bool IsUnchanged();
    // Empty texts, an empty list, no script, subfolders 0.
    void Clear();
};

} // namespace searchtool
