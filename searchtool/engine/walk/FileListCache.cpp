/*
 * Keeps the file list of one run and hands out a copy when the next run asks with the same texts
 * and subfolder setting. Remember moves the list in and, for a path text that names a script,
 * records the script's file status. CanReuse compares the key, has IsUnchanged read that status
 * again, and only then copies.
 */
#include "searchtool/engine/walk/FileListCache.h"

#include "searchtool/engine/base/EngineText.h"

namespace searchtool {

std::size_t MatchScriptPrefix(std::string_view text)
{
    const std::string prefix = engineText(2150, "Use Script file: ");
    // The prefix alone, with no name after it, gives 0 and counts as an ordinary path.
    if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0)
        return prefix.size();
    return 0;
}

void CFileListCache::Remember(CFileList& list, const std::string& mask, const std::string& path, bool subdir)
{
    m_list.TakeOver(list);
    m_list.SetStopFlag(nullptr); // the cache outlives the run that owned the flag
    m_strMask = mask;
    m_strPath = path;
    m_bSubdir = subdir ? 1 : 0;
    m_scriptStatus = CFileInfo();
    if (const std::size_t n = MatchScriptPrefix(path)) {
        const std::string script = path.substr(n);
        m_scriptStatus.Get(script);
        m_scriptStatus.SetName(script); // also when it is missing now: a script that appears is a change
    }
}

bool CFileListCache::IsUnchanged()
{
    if (m_scriptStatus.Name().empty())
        return true;
    CFileInfo now;
    now.Get(m_scriptStatus.Name());
    return now.m_ftLastWrite == m_scriptStatus.m_ftLastWrite && now.m_nSize == m_scriptStatus.m_nSize;
}

bool CFileListCache::CanReuse(CFileList& list, const std::string& mask, const std::string& path, bool subdir)
{
    // IsUnchanged comes last so that the disk is read only when the key matches.
    if (mask != m_strMask || path != m_strPath || (subdir ? 1 : 0) != m_bSubdir || !IsUnchanged())
        return false;
    const int32_t* stop = list.StopFlag();
    if (!list.CopyFrom(m_list))
        return false;
    list.SetStopFlag(stop); // the run's own stop flag, not the cache's
    return true;
}

void CFileListCache::Clear()
{
    m_list.Clear();
    m_strMask.clear();
    m_strPath.clear();
    m_scriptStatus = CFileInfo();
    m_bSubdir = 0;
}

} // namespace searchtool
