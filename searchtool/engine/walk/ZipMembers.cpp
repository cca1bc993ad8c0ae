/*
 * Lists the members of a ZIP archive that pass masks, dates and sizes, and extracts chosen members
 * into a private folder. Listing and selection both turn a stored name into its "/" form first, so
 * the two agree on what a mask takes. ExtractNames and ExtractMatching wrap their choice in a
 * ZipMemberSelection and pass it to Extract, which makes the folder and runs the unzip library
 * through hooks sharing one pump and one stop flag. The caller then asks GetExtractFolder for the
 * place and ends with DeleteExtractFolder, while ZipProblemLines turns the result into text.
 */
#include "searchtool/engine/walk/ZipMembers.h"

#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/base/TextEscapes.h"

#include "platform/files/TempNames.h"

#include <cstring>
#include <sys/stat.h>

namespace searchtool {

namespace {

constexpr size_t kMaxReaderLog = 64 * 1024;

// stat follows symbolic links, so a link to a regular file counts as one.
bool isRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperByte(static_cast<unsigned char>(a[i])) != upperByte(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::string ZipMemberName(std::string_view storedName)
{
    std::string name(storedName);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

files::FileTime ZipMemberTime(const unzip::Member& member)
{
    // Both sources end up in the same packed form, date in the high 16 bits and time in the low
    // 16, so one decoder serves both. For example, 0x586F63C5 decodes to 2024-03-15 12:30:10.
    const uint32_t dos =
        member.unixTime ? unzip::unixToDosDateTime(std::time_t(*member.unixTime)) : member.dosDateTime();
    files::CalendarTime c;
    // Seconds are stored halved to fit five bits: 5 means 10, and odd seconds cannot occur.
    c.second = int(dos & 0x1F) * 2;
    c.minute = int((dos >> 5) & 0x3F);
    c.hour = int((dos >> 11) & 0x1F);
    c.day = int((dos >> 16) & 0x1F);
    c.month = int((dos >> 21) & 0x0F);
    c.year = int((dos >> 25) & 0x7F) + 1980;
    files::FileTime t = 0;
    if (!files::calendarToFileTime(c, t))
        return 0;
    return t;
}

bool ListZipMembers(CFileList& list, const std::string& archivePath, std::string_view masks,
                    const FileFilter* filter, unzip::ArchiveError* error)
{
    // Cleared before the archive is opened, so a failed listing cannot leave members of an earlier
    // archive in the pool.
    list.Pool().Clear();
    if (error)
        *error = unzip::ArchiveError::None;
    unzip::Archive archive;
    const unzip::ArchiveError opened = archive.open(archivePath);
    // The pool stays empty and *error stays None here, so the caller sees the same outcome as for
    // an archive with no matching members.
    if (opened == unzip::ArchiveError::CannotOpen)
        return true;
    if (opened != unzip::ArchiveError::None) {
        if (error)
            *error = opened;
        return false;
    }
    list.SetMasks(masks);
    const bool dates = filter && (filter->minDate || filter->maxDate);
    for (const unzip::Member& m : archive.members()) {
        const std::string name = ZipMemberName(m.name);
        // The test runs on the converted name, so a folder entry stored with a trailing "\" is
        // passed over too.
        if (name.empty() || name.back() == '/')
            continue;
        if (!list.MasksTake("/" + name, std::string_view()))
            continue;
        if (dates) {
            const files::FileTime t = ZipMemberTime(m);
            // A limit of 0 is switched off, and both limits are inclusive. A member without a
            // valid day has time 0, so it fails a positive minimum but passes when only a positive
            // maximum is set.
            if ((filter->minDate && t < filter->minDate) || (filter->maxDate && t > filter->maxDate))
                continue;
        }
        if (filter) {
            // Sizes follow the same rule: a minimum of 100 takes a member of 100 bytes and skips
            // one of 99.
            if (filter->minSize && m.uncompressedSize < uint64_t(filter->minSize))
                continue;
            if (filter->maxSize && m.uncompressedSize > uint64_t(filter->maxSize))
                continue;
        }
        // The pool keeps zero-ended texts: a NUL byte (a name no file can have) is shown as "?".
        list.Pool().Add(name.find('\0') == std::string::npos ? name : ShownName(name));
    }
    list.Pool().Rewind();
    return true;
}

// ---------------------------------------------------------------------------------------------------

ZipMemberSelection ZipMemberSelection::One(const std::string& name)
{
    ZipMemberSelection s;
    s.m_bOne = true;
    // Converted here because Selects converts the member's name before comparing, so "logs\a.txt"
    // and "logs/a.txt" match.
    s.m_strName = ZipMemberName(name);
    return s;
}

ZipMemberSelection ZipMemberSelection::Masks(const CFileList& list)
{
    ZipMemberSelection s;
    // Only the address is kept, so the list must outlive the selection.
    s.m_pList = &list;
    return s;
}

ZipMemberSelection ZipMemberSelection::AnyOf(std::vector<const CFileList*> lists)
{
    ZipMemberSelection s;
    // With an empty vector, Selects falls through to its last case and takes every member.
    s.m_lists = std::move(lists);
    return s;
}

bool ZipMemberSelection::Selects(std::string_view memberName) const
{
    const std::string name = ZipMemberName(memberName);
    // The order of these tests decides which choice counts: a single name, then several lists,
    // then one list. A selection with none of them takes everything.
    if (m_bOne)
        return equalNoCase(name, m_strName);
    if (!m_lists.empty()) {
        for (const CFileList* list : m_lists)
            if (list->MasksTake("/" + name, std::string_view()))
                return true;
        return false;
    }
    if (!m_pList)
        return true;
    return m_pList->MasksTake("/" + name, std::string_view());
}

// ---------------------------------------------------------------------------------------------------

CZipExtract::CZipExtract(const std::string& unzipDir)
{
    SetUnzipDir(unzipDir);
}

void CZipExtract::SetUnzipDir(const std::string& unzipDir)
{
    m_strUnzipDir = unzipDir;
    if (m_strUnzipDir.empty())
        m_strUnzipDir = files::tempFolder();
    if (m_strUnzipDir.back() != '/')
        m_strUnzipDir += '/';
}

bool CZipExtract::GetExtractFolder(std::string& out) const
{
    out = m_strExtractFolder;
    return !out.empty();
}

std::string CZipExtract::FindArchive(const std::string& archivePath)
{
    // The exact path wins: "logs" is used when it is a file, even if "logs.zip" exists beside it.
    if (isRegularFile(archivePath))
        return archivePath;
    if (isRegularFile(archivePath + ".zip"))
        return archivePath + ".zip";
    return {};
}

unzip::ExtractResult CZipExtract::ExtractNames(const std::string& archivePath, const std::string& memberName)
{
    return Extract(archivePath, ZipMemberSelection::One(memberName));
}

unzip::ExtractResult CZipExtract::ExtractMatching(const std::string& archivePath, const CFileList& list)
{
    return Extract(archivePath, ZipMemberSelection::Masks(list));
}

unzip::ExtractResult CZipExtract::Extract(const std::string& archivePath, const ZipMemberSelection& selection)
{
    // Cleared before any hook can read it, since a value left at 1 by the previous run would stop
    // this one at once.
    if (m_pStop)
        *m_pStop = 0;
    m_strArchivePath = archivePath;
    m_strLog.clear();
    m_strExtractFolder.clear();
    // This drops the only record of an earlier run folder, so DeleteExtractFolder has to be called
    // before extracting again with the same object.
    m_strRunFolder.clear();

    unzip::ExtractResult result;
    // Each return below goes through here, so the flag ends at 1 after failures as well as
    // successes. A value of 1 afterwards therefore does not tell that the run was stopped.
    auto finish = [&] {
        if (m_pStop)
            *m_pStop = 1;
        return result;
    };

    const std::string archive = FindArchive(archivePath);
    if (archive.empty()) {
        result.error = unzip::ArchiveError::CannotOpen;
        return finish();
    }
    const size_t slash = archive.rfind('/');
    const std::string archiveName = slash == std::string::npos ? archive : archive.substr(slash + 1);
    // The name becomes a folder below the run folder, where "." or ".." would not name a folder of
    // its own.
    if (archiveName.empty() || archiveName == "." || archiveName == "..") {
        result.error = unzip::ArchiveError::CannotOpen;
        return finish();
    }

    // A fresh private folder for this archive, below the unzip folder (made when missing).
    CreateDirectoryPath(m_strUnzipDir + ".");
    std::string parent = m_strUnzipDir;
    // Drops the trailing "/" but leaves the root folder "/" whole.
    if (parent.size() > 1)
        parent.pop_back();
    m_strRunFolder = MakeRunFolder(parent, files::runTempPrefix("QVZ"));
    if (m_strRunFolder.empty()) {
        result.folderError = true;
        return finish();
    }
    m_strExtractFolder = m_strRunFolder + "/" + archiveName + "/";

    auto stopped = [this] { return m_pStop && *m_pStop; };
    unzip::Hooks hooks;
    // The pump runs before the flag is read, so a cancel set while pumping takes effect at once.
    // Without a stop flag only the pump can stop the run.
    hooks.pump = [&] {
        if (m_pump && !m_pump())
            return false;
        return !stopped();
    };
    hooks.select = [&](const unzip::Member& m) { return !stopped() && selection.Selects(m.name); };
    hooks.password = [](const unzip::Member&) { return std::optional<std::string>(); };
    hooks.write = [&](unzip::OutputFile& file, const uint8_t* data, size_t len) -> size_t {
        if ((m_pump && !m_pump()) || stopped())
            return 0; // the member is removed again: a stopped member leaves no partial file
        return file.write(data, len);
    };
    hooks.message = [this](std::string_view text) {
        // The last message is cut to the room left: with 65,500 bytes held, 36 more fit, and later
        // messages are dropped.
        if (m_strLog.size() < kMaxReaderLog)
            m_strLog.append(text.substr(0, kMaxReaderLog - m_strLog.size()));
    };

    unzip::Options options;
    options.maxTotalBytes = m_nByteCap;
    options.overwrite = true;
    options.createFolderEntries = false;
    options.setTimes = true;
    options.fileMode = 0600;
    options.folderMode = 0700;
    result = unzip::extract(archive, m_strExtractFolder, hooks, options);
    return finish();
}

int CZipExtract::DeleteExtractFolder()
{
    if (m_strRunFolder.empty())
        return 0;
    const int rc = DeleteDirectoryTree(m_strRunFolder);
    // The names are forgotten only on success, so after a failure a later call or the destructor
    // tries the same folder again. Once they are empty, further calls return 0 without touching
    // the disk.
    if (rc == 0) {
        m_strRunFolder.clear();
        m_strExtractFolder.clear();
    }
    return rc;
}

std::vector<std::string> ZipProblemLines(const std::string& archivePath, const unzip::ExtractResult& result)
{
    std::vector<std::string> lines;
    // An error of the whole archive gives a single line, and the member results are not looked at.
    if (result.error != unzip::ArchiveError::None) {
        lines.push_back("Cannot read ZIP archive " + archivePath + ": " + unzip::describe(result.error));
        return lines;
    }
    if (result.folderError) {
        lines.push_back("Cannot make a folder to extract " + archivePath);
        return lines;
    }
    for (const unzip::MemberResult& m : result.members) {
        switch (m.status) {
        case unzip::Status::Extracted:
        case unzip::Status::NotSelected:
        case unzip::Status::FolderEntry:
        case unzip::Status::Cancelled:
            break;
        // A status not named above is reported, so a new harmless one needs its own case. The
        // system's error text is added only when the member carries a non-zero error number.
        default:
            lines.push_back("Cannot extract " + ShownName(ZipMemberName(m.name)) + " from " + archivePath +
                            ": " + unzip::describe(m.status) +
                            (m.error ? std::string(": ") + std::strerror(m.error) : ""));
            break;
        }
    }
    return lines;
}

} // namespace searchtool
