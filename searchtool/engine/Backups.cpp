#include "searchtool/engine/Backups.h"

#include "searchtool/engine/FileList.h"
#include "searchtool/engine/Folders.h"

#include <sys/stat.h>

namespace searchtool {

namespace {

bool exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

// The part of `path` below folder `folder`, without a leading "/"; false when `path` is not below it.
bool below(const std::string& path, const std::string& folder, std::string& rest)
{
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    if (f.empty())
        return false;
    if (f == "/") {
        rest = path.substr(1);
        return path.size() > 1 && path[0] == '/';
    }
    if (path.size() <= f.size() + 1 || path.compare(0, f.size(), f) != 0 || path[f.size()] != '/')
        return false;
    rest = path.substr(f.size() + 1);
    return true;
}

} // namespace

std::string MirrorBackupPath(const std::string& backupFolder, const std::string& path,
                             const std::string& pathText)
{
    std::string rest;
    if (!below(path, pathText, rest)) {
        rest = path;
        while (!rest.empty() && rest.front() == '/')
            rest.erase(0, 1);
    }
    std::string out = backupFolder;
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    return out + rest;
}

bool MakeBackupPath(const std::string& backupFolder, std::string& path, const std::string& pathText)
{
    path = MirrorBackupPath(backupFolder, path, pathText);
    return CreateDirectoryPath(path);
}

BackupPlan::BackupPlan(std::string root, const std::string& pathText)
{
    SetRoot(std::move(root), pathText);
}

void BackupPlan::SetRoot(std::string root, const std::string& pathText)
{
    m_root = std::move(root);
    m_pathText = pathText;
    SplitPathList(pathText, m_pairs);
    m_position = 0;
}

bool BackupPlan::WasBackedUp(const std::string& path, std::string* backup) const
{
    const auto it = m_done.find(path);
    if (it == m_done.end())
        return false;
    if (backup)
        *backup = it->second;
    return true;
}

void BackupPlan::NoteBackedUp(const std::string& path, const std::string& backup)
{
    m_done[path] = backup;
}

bool BackupPlan::BackupPathFor(const std::string& path, std::string& backup)
{
    if (WasBackedUp(path, &backup))
        return true;
    const auto given = m_assigned.find(path);
    if (given != m_assigned.end()) {
        backup = given->second;
        return CreateDirectoryPath(backup);
    }
    std::string folder = m_root;
    std::string pathText = m_pathText;
    if (!m_pairs.empty()) {
        int64_t k = FindPathInList(path, m_pairs, m_position);
        if (k < 0)
            k = FindPathInList(path, m_pairs, 0); // files come in path order, but never trust it
        if (k >= 0) {
            m_position = k;
            pathText = m_pairs[static_cast<std::size_t>(k)];
            if (folder.empty() || folder.back() != '/')
                folder.push_back('/');
            folder += "Path" + std::to_string(k / 2 + 1) + "/";
        }
    }
    std::string candidate = MirrorBackupPath(folder, path, pathText);
    if (m_used.count(candidate)) {
        for (int n = 1;; ++n) {
            const std::string numbered = candidate + "." + std::to_string(n);
            if (!m_used.count(numbered) && !exists(numbered)) {
                candidate = numbered;
                break;
            }
        }
    }
    if (!CreateDirectoryPath(candidate))
        return false;
    m_used.insert(candidate);
    m_assigned[path] = candidate;
    backup = candidate;
    return true;
}

} // namespace searchtool
