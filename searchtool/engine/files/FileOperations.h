#pragma once
// FileOperations: copying, moving and deleting the files of result lines (the File Operations dialog),
// one entry at a time, so that no file is ever lost.
//
// An entry is a path, or an archive member written as the archive path, " | " and the member's path.
// Targets:
// - without "preserve structure", the destination folder plus the file's name;
// - with it, the destination plus the rest of the path below the first search folder (root) that holds
//   the file, so the folders below the search folder are made again; roots match only at a "/" (a root
//   ".../web" never holds ".../website/a.htm"); a file below no root goes to the destination by name;
// - an archive member goes to the destination by the last part of its name, whatever "preserve" says.
//   It is extracted into a private folder first and that copy is removed afterwards; the archive itself
//   is never changed, so a "move" of a member is a copy.
//
// What the operations guarantee:
// - A copy writes the target beside itself and renames it into place only when every byte is written and
//   synced (WriteFileAtomically), so a failed copy leaves the target as it was. The target takes the
//   source's permission bits, attributes and times.
// - A move on one file system is a rename. Across file systems it is a copy, synced to the disk, and only
//   then is the source deleted: at every moment the file is whole at its old place or its new one.
// - An existing target is replaced only while it is still the file looked at before the work on the entry
//   began (its size, time and identity, as the replace commit checks it): a file that another program
//   renamed into place meanwhile, even with the same size and time, is left alone and the entry reported.
// - A target that is the source itself (the same device and inode) is left alone. A move never replaces
//   a file that an earlier move of the same batch put there (two sources of one name would otherwise
//   leave one of them nowhere); a copy does, as a copy loses nothing.
// - Every entry that is not done says why and where the file is now (FileOpReport::message).
//
//   searchtool::FileOperations ops;
//   ops.operation = searchtool::FileOperation::Move;
//   ops.destination = "/backup/web";
//   ops.roots = {"/srv/web/"};
//   searchtool::FileOpReport r = ops.Process("/srv/web/docs/a.htm");   // -> /backup/web/docs/a.htm
//   if (r.outcome != searchtool::FileOpReport::Done) show(r.message);
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace searchtool {

enum class FileOperation : int { Copy = 0, Move = 1, Delete = 2 };

struct FileOpReport
{
    enum Outcome {
        Done,    // the file is at its target (or deleted)
        Skipped, // nothing was done, on purpose (the target is the file itself, a batch collision)
        Failed,  // nothing was done, or only part of it (the message says what and where the file is)
    };
    Outcome outcome = Done;
    std::string source; // the entry as given
    std::string target; // "" for a delete or when there is none
    std::string message;
};

class FileOperations
{
public:
    FileOperation operation = FileOperation::Copy;
    std::string destination;        // the destination folder (copy and move)
    bool preserveStructure = true;  // "Preserve directory structure"
    std::vector<std::string> roots; // the search folders; each gets a final "/"
    std::string unzipDir;           // the options' "Unzip Dir", for archive members
    // Copy and delete even where a rename would do, as across file systems (tests of that path).
    bool alwaysCopy = false;
    // Test seam: runs with an entry's target once the target was looked at, before it is replaced.
    std::function<void(const std::string& target)> beforeReplaceForTesting;

    // Does the operation for one entry.
    FileOpReport Process(const std::string& name);
    // The target of an entry for copy and move; "" when it has none (then `why` says so).
    std::string TargetFor(const std::string& name, std::string* why = nullptr) const;

private:
    FileOpReport Delete(const std::string& name);
    FileOpReport CopyOrMove(const std::string& name);
    std::set<std::string> m_movedTargets; // targets this batch's moves have filled
};

} // namespace searchtool
