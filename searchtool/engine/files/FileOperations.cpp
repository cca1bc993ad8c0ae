/*
 * Carries out a copy, move or delete for one result entry and answers with a report of the
 * outcome. A delete is a few checks and an unlink. A copy or move gets its path from TargetFor,
 * extracts an archive member when the entry names one, compares source and target by their status,
 * and then either renames the file or writes it atomically. The targets that moves have filled are
 * remembered in the object, so one object has to serve a whole batch for collisions to be noticed.
 */
#include "searchtool/engine/files/FileOperations.h"

#include "platform/files/FileStatus.h"
#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/files/RunFiles.h"
#include "searchtool/engine/files/WorkFiles.h"
#include "searchtool/engine/walk/FileInfo.h"
#include "searchtool/engine/walk/ZipMembers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace searchtool {

namespace {

// The first occurrence splits an entry: "/a/b.zip | docs/x.txt" is the archive "/a/b.zip" and the
// member "docs/x.txt".
constexpr std::string_view kMemberSeparator = " | ";

// An empty folder stays empty, as a "/" added to it would turn it into the root of the file
// system.
std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Hard links and different spellings of one path compare equal here, which a comparison of the
// names would miss.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileOpReport report(FileOpReport::Outcome outcome, const std::string& source, const std::string& target,
                    std::string message)
{
    return FileOpReport{outcome, source, target, std::move(message)};
}

// The source's permission bits, attributes and times onto a fresh copy. A copy whose metadata cannot all
// be carried over is still a whole copy, so nothing here fails the entry.
void carryMetadata(const std::string& source, const struct stat& st, const std::string& target)
{
    ::chmod(target.c_str(), st.st_mode & 07777);
    CFileInfo info;
    if (info.Get(source))
        info.Set(target);
}

} // namespace

// Works on the text of the name alone and looks at no file. The member test comes first, so the
// roots are not applied to an archive entry.
std::string FileOperations::TargetFor(const std::string& name, std::string* why) const
{
    const std::string dest = withSlash(destination);
    const size_t bar = name.find(kMemberSeparator);
    if (bar != std::string::npos) {
        // A member keeps only the last part of its own name, whichever separator its archive used.
        const std::string member = name.substr(bar + kMemberSeparator.size());
        const size_t cut = member.find_last_of("/\\");
        const std::string last = cut == std::string::npos ? member : member.substr(cut + 1);
        // Appended to the destination, these would name the folder itself or its parent and not a
        // file in it.
        if (last.empty() || last == "." || last == "..") {
            if (why)
                *why = "The archive member " + member + " has no file name of its own.";
            return {};
        }
        return dest + last;
    }
    if (preserveStructure) {
        // The first root in list order that matches wins, which matters when one root lies inside
        // another. With root "/srv/web" and destination "/backup", "/srv/web/docs/a.htm" becomes
        // "/backup/docs/a.htm".
        for (const std::string& r : roots) {
            const std::string root = withSlash(r);
            // The name must be longer than the root, so that something is left to append.
            if (!root.empty() && name.size() > root.size() && name.compare(0, root.size(), root) == 0)
                return dest + name.substr(root.size());
        }
    }
    const std::string last = nameOf(name);
    // Happens for an empty name or one that ends in "/".
    if (last.empty()) {
        if (why)
            *why = name + " is not a file name.";
        return {};
    }
    return dest + last;
}

FileOpReport FileOperations::Process(const std::string& name)
{
    return operation == FileOperation::Delete ? Delete(name) : CopyOrMove(name);
}

// The refusals are tested one by one before the unlink, so that each gets its own message.
FileOpReport FileOperations::Delete(const std::string& name)
{
    if (name.find(kMemberSeparator) != std::string::npos)
        return report(FileOpReport::Failed, name, {},
                      name + " is inside an archive, and archives are never changed.");
    struct stat st
    {
    };
    // lstat does not follow links: an entry that is a symbolic link is found even when it leads
    // nowhere, and the link itself is deleted, not the file behind it.
    if (::lstat(name.c_str(), &st) != 0)
        return report(FileOpReport::Failed, name, {}, name + " no longer exists.");
    if (S_ISDIR(st.st_mode))
        return report(FileOpReport::Failed, name, {}, name + " is a folder; only files are deleted.");
    if (::unlink(name.c_str()) != 0)
        return report(FileOpReport::Failed, name, {},
                      name + " could not be deleted (" + std::strerror(errno) + "); it is still there.");
    return report(FileOpReport::Done, name, {}, {});
}

// The checks run from the cheapest to the first one that changes the disk. Until the rename or the
// atomic write the source is only read, which is why the early reports can say that it stays where
// it is.
FileOpReport FileOperations::CopyOrMove(const std::string& name)
{
    const bool move = operation == FileOperation::Move;
    std::string why;
    const std::string target = TargetFor(name, &why);
    if (target.empty())
        return report(FileOpReport::Failed, name, {}, why);

    // The source: the file itself, or a member's extracted copy (removed again at the end).
    std::string source = name;
    CZipExtract zip(unzipDir);
    const size_t bar = name.find(kMemberSeparator);
    const bool member = bar != std::string::npos;
    if (member) {
        const std::string archive = name.substr(0, bar);
        // The same converted name is used to ask for the member and, joined to the extract folder,
        // to find the extracted file.
        const std::string memberName = ZipMemberName(name.substr(bar + kMemberSeparator.size()));
        zip.ExtractNames(archive, memberName);
        std::string folder;
        if (!zip.GetExtractFolder(folder))
            return report(FileOpReport::Failed, name, target,
                          "The archive " + archive + " could not be read.");
        source = folder + memberName;
    }
    // Removes the extracted copy on every return below. It is declared after `zip`, so it is
    // destroyed first and its reference is still valid then.
    struct ExtractionCleanup
    {
        CZipExtract& zip;
        bool member;
        ~ExtractionCleanup()
        {
            if (member)
                zip.DeleteExtractFolder();
        }
    } cleanup{zip, member};

    struct stat src
    {
    };
    // stat follows links, so a link to a regular file passes, while folders, pipes and devices are
    // refused.
    if (::stat(source.c_str(), &src) != 0 || !S_ISREG(src.st_mode))
        return report(FileOpReport::Failed, name, target,
                      member ? name + " could not be extracted from its archive."
                             : name + " is no longer there, or is not a file.");
    struct stat dst
    {
    };
    const bool targetExists = ::stat(target.c_str(), &dst) == 0;
    // The target looked at here is the one that may be replaced; another renamed into its place
    // meanwhile is not.
    std::optional<ExpectedStatus> expected;
    // Stays empty when there is no target yet; the rename and the atomic write then run without a
    // comparison.
    if (targetExists)
        expected = ExpectedStatus::OfStat(dst);
    // Must come before the rename: renaming one hard link of a file over another does nothing and
    // still succeeds, so the entry would be reported as moved with the source still there.
    if (targetExists && sameFile(src, dst))
        return report(FileOpReport::Skipped, name, target,
                      name + " is the file " + target + " itself; it was left alone.");
    if (targetExists && S_ISDIR(dst.st_mode))
        return report(FileOpReport::Failed, name, target,
                      target + " is a folder; " + name + " stays where it is.");
    // Example: "/a/x.txt" and "/b/x.txt" both moved by name into "/dest". The first fills
    // "/dest/x.txt", the second is skipped. A member is exempt because its archive still holds it.
    if (move && !member && m_movedTargets.count(target))
        return report(FileOpReport::Skipped, name, target,
                      name + " was not moved: another file of this operation was just moved to " + target +
                          ", and moving this one would replace it. " + name + " stays where it is.");
    if (!CreateDirectoryPath(target))
        return report(FileOpReport::Failed, name, target,
                      "The folder for " + target + " could not be made (" + std::strerror(errno) + "); " +
                          name + " stays where it is.");

    // Worded once, for the failures below that leave the source untouched.
    const std::string where = member ? "The archive is unchanged."
                              : move ? name + " is still at its old place."
                                     : name + " is unchanged.";
    // Shared by the check before the rename and by the one inside the atomic write.
    auto changedMeanwhile = [&] {
        return report(FileOpReport::Failed, name, target,
                      target + " was replaced by another file before " + name +
                          " could go over it; that file was left alone. " + where);
    };
    if (beforeReplaceForTesting)
        beforeReplaceForTesting(target);

    if (move && !member && !alwaysCopy) {
        // Checked as late as possible, directly before the rename that would replace the target.
        if (expected && !expected->StillAt(target))
            return changedMeanwhile();
        if (::rename(source.c_str(), target.c_str()) == 0) {
            m_movedTargets.insert(target);
            return report(FileOpReport::Done, name, target, {});
        }
        // EXDEV is the one error that copying can get round, as it means two different file
        // systems. Any other error ends the entry here.
        if (errno != EXDEV)
            return report(FileOpReport::Failed, name, target,
                          name + " could not be moved to " + target + " (" + std::strerror(errno) +
                              "); it is still at its old place.");
        // Another file system: copy, then delete.
    }

    try {
        // No results writer and no output file: this object only supplies bytes and reports no
        // hits.
        CSrchFile in(source, CDownLoadFile::modeRead | CDownLoadFile::typeBinary, nullptr, nullptr);
        WriteFileAtomically(in, target, expected);
        in.Close();
    } catch (const FileChangedError&) {
        // Handlers are tried in order, so the specific one stands before the general one.
        return changedMeanwhile();
    } catch (const CFileException& e) {
        return report(FileOpReport::Failed, name, target,
                      name + " could not be " + (move ? "moved" : "copied") + " to " + target + " (" +
                          e.what() + "). " + where);
    }
    // Has to run before the unlink below, since it reads the source's attributes again by path.
    carryMetadata(source, src, target);
    if (move && !member) {
        // The copy is on the disk (WriteFileAtomically syncs it and its folder) before the source goes.
        if (::unlink(source.c_str()) != 0)
            return report(FileOpReport::Failed, name, target,
                          name + " was copied to " + target + " but could not be removed (" +
                              std::strerror(errno) + "); it is now in both places.");
        // Recorded only once the source is gone, as after a successful rename above.
        m_movedTargets.insert(target);
    }
    return report(FileOpReport::Done, name, target, {});
}

} // namespace searchtool
