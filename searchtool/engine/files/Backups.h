#pragma once
// Backups of a replace run: where each file's backup copy goes, and the rule that a file is backed up
// once per run, from its original content.
//
// The backup of a file below the path text mirrors the file's place below it:
//     backup root "/bak", path text "/data", file "/data/a/b.txt"   ->  "/bak/a/b.txt"
// With several search paths ("/data;/web") the file's own search path stands for the path text and the
// backup goes below "<root>Path<n>/", n counting the paths from 1. A file below none of them mirrors its
// whole absolute path below the root ("/bak/other/c.txt" for "/other/c.txt"), so no two files share a
// backup by accident. A backup path is never given out twice in one run: a taken one (or one a file of
// this run already uses) is followed by the first free ".1", ".2", ... name. Missing folders are made.
//
//   searchtool::BackupPlan plan("/bak", "/data", false);
//   std::string backup;
//   if (plan.BackupPathFor("/data/a/b.txt", backup)) ...   // "/bak/a/b.txt", /bak/a made
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace searchtool {

// The backup path of `path` for backup folder `backupFolder` and path text `pathText`, as in the file
// comment (no numbering, no folders made). Paths use "/".
std::string MirrorBackupPath(const std::string& backupFolder, const std::string& path,
                             const std::string& pathText);

// Turns `path` into its backup path in `backupFolder` (MirrorBackupPath with the path text `pathText`) and
// makes the missing folders above it; false when they cannot be made.
bool MakeBackupPath(const std::string& backupFolder, std::string& path, const std::string& pathText);

// The cheap backup of a file that is about to be replaced by a rename: the file itself, linked at the
// backup path (over whatever is there, atomically), so its bytes, times and attributes are the backup's
// without a copy. Only for a regular file with no other links, on the backup folder's file system.
bool CanLinkBackup(const std::string& file, const std::string& backup);
// Throws CFileException when the link cannot be made; the backup path is then as it was.
void LinkBackup(const std::string& file, const std::string& backup);
// LinkBackup in two steps, for commits made in a batch: the link under a hidden run-tagged name in the
// backup's folder (returned), then that link renamed to the backup path at the moment it is wanted. Both
// throw CFileException; a failed placing removes the hidden link.
std::string LinkBackupTemp(const std::string& file, const std::string& backup);
void PlaceLinkedBackup(const std::string& temp, const std::string& backup);

// `path` made absolute with every symbolic link resolved, also where its last parts do not exist yet (a
// backup folder still to be made); "." and ".." parts are gone. "" when it cannot be worked out.
std::string ResolvedPath(const std::string& path);

// Whether `folder` holds `path` (or is it): both resolved, compared whole, at "/" boundaries.
bool FolderHolds(const std::string& folder, const std::string& path);

class BackupPlan
{
public:
    BackupPlan() = default;
    // `root`: the "Backup Path" (possibly extended for a script's path pair); `pathText`: the path text,
    // which may list several paths separated by ";".
    BackupPlan(std::string root, const std::string& pathText);

    // A script's path pair changes the root and the path text (the list is split again).
    void SetRoot(std::string root, const std::string& pathText);
    const std::string& Root() const { return m_root; }
    bool Enabled() const { return !m_root.empty(); }

    // The backup path this run gives `path`: the one already given when the file was backed up before in
    // this run, else a new one (folders made). False when a folder cannot be made.
    bool BackupPathFor(const std::string& path, std::string& backup);
    // Whether `path` was backed up in this run, and its backup path then.
    bool WasBackedUp(const std::string& path, std::string* backup = nullptr) const;
    // Notes that the backup of `path` is done (the copy was written).
    void NoteBackedUp(const std::string& path, const std::string& backup);

private:
    bool MakeFolderOf(const std::string& backup);

    std::string m_root;
    std::string m_pathText;
    std::vector<std::string> m_pairs; // search paths of a path text with several (path, "*.*")
    int64_t m_position = 0;
    std::map<std::string, std::string> m_done;     // file -> its backup
    std::map<std::string, std::string> m_assigned; // file -> backup path given out (not yet written)
    std::set<std::string> m_used;                  // backup paths given out in this run
    std::set<std::string> m_swept;                 // backup folders cleared of dead runs' temporaries
    std::set<std::string> m_made;                  // backup folders made or found in this run
};

} // namespace searchtool
