#include "platform/unzip/Extract.h"

#include "platform/files/FileWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unzip {

namespace {

constexpr std::size_t kMessagePiece = 8192;

void sendMessage(const Hooks& hooks, std::string_view text)
{
    if (!hooks.message)
        return;
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), kMessagePiece);
        hooks.message(text.substr(0, n));
        text.remove_prefix(n);
    }
}

// mkdir -p; true when the folder is there afterwards.
bool makeFolderPath(const std::string& folder, unsigned mode)
{
    if (folder.empty())
        return false;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st
    {
    };
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

std::vector<std::string> splitPath(const std::string& rel)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rel.size()) {
        std::size_t slash = rel.find('/', start);
        if (slash == std::string::npos)
            slash = rel.size();
        parts.push_back(rel.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Opens (making as needed) the folders parts[0 .. count) below root, never through a link.
int openFolders(int root, const std::vector<std::string>& parts, std::size_t count, unsigned mode)
{
    Fd dir(::dup(root));
    if (dir.get() < 0)
        return -1;
    for (std::size_t i = 0; i < count; ++i) {
        if (::mkdirat(dir.get(), parts[i].c_str(), mode) != 0 && errno != EEXIST)
            return -1;
        int next = ::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return -1;
        dir.reset(next);
    }
    return dir.release();
}

void wipe(std::string& secret)
{
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

Status extractOne(const Archive& archive, const Member& m, int root, const std::string& folder,
                  const Hooks& hooks, const Options& options, std::uint64_t budget, std::string& pathOut,
                  int& error)
{
    std::optional<std::string> rel = safeRelativePath(m.name);
    if (!rel)
        return Status::UnsafeName;
    if (m.isFolder()) {
        if (!options.createFolderEntries)
            return Status::FolderEntry;
        if (rel->empty())
            return Status::EmptyName;
        std::vector<std::string> parts = splitPath(*rel);
        Fd dir(openFolders(root, parts, parts.size(), options.folderMode));
        if (dir.get() < 0) {
            error = errno;
            return Status::CannotCreate;
        }
        pathOut = folder + "/" + *rel;
        return Status::Extracted;
    }
    if (rel->empty())
        return Status::EmptyName;
    if (m.isSymbolicLink())
        return Status::SymbolicLink;
    if (m.isEncrypted()) {
        if (hooks.password) {
            std::optional<std::string> password = hooks.password(m);
            if (password)
                wipe(*password);
        }
        return Status::Encrypted;
    }
    if (!Archive::canDecode(m.method))
        return Status::UnsupportedMethod;
    if (m.uncompressedSize > budget)
        return Status::SizeCapExceeded;

    std::vector<std::string> parts = splitPath(*rel);
    Fd dir(openFolders(root, parts, parts.size() - 1, options.folderMode));
    if (dir.get() < 0) {
        error = errno;
        return Status::CannotCreate;
    }
    const char* leaf = parts.back().c_str();
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    Fd file(::openat(dir.get(), leaf, flags, options.fileMode));
    if (file.get() < 0 && errno == EEXIST && options.overwrite) {
        struct stat st
        {
        };
        if (::fstatat(dir.get(), leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(dir.get(), leaf, 0) == 0)
            file.reset(::openat(dir.get(), leaf, flags, options.fileMode));
    }
    if (file.get() < 0) {
        error = errno;
        return Status::CannotCreate;
    }

    OutputFile out(m, folder + "/" + *rel, file.get());
    Sink sink = [&](const std::uint8_t* data, std::size_t len) {
        std::size_t taken = hooks.write ? hooks.write(out, data, len) : out.write(data, len);
        return taken == len;
    };
    Status status = archive.read(m, sink, budget);
    if (status == Status::Extracted && options.setTimes) {
        struct timespec times[2] = {};
        times[0].tv_sec = times[1].tv_sec = m.modificationTime();
        ::futimens(file.get(), times);
    }
    if (::close(file.release()) != 0 && status == Status::Extracted)
        status = Status::WriteFailed;
    if (status != Status::Extracted) {
        ::unlinkat(dir.get(), leaf, 0);
        return status;
    }
    pathOut = out.path();
    return status;
}

} // namespace

std::size_t OutputFile::write(const std::uint8_t* data, std::size_t len)
{
    std::size_t done = 0;
    files::writeAll(m_fd, data, len, &done);
    return done;
}

std::size_t ExtractResult::count(Status status) const
{
    std::size_t n = 0;
    for (const MemberResult& m : members)
        n += m.status == status;
    return n;
}

std::optional<std::string> safeRelativePath(std::string_view name)
{
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::nullopt;
    std::string out;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t sep = name.find_first_of("/\\", start);
        if (sep == std::string_view::npos)
            sep = name.size();
        std::string_view part = name.substr(start, sep - start);
        start = sep + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        if (!out.empty())
            out += '/';
        out.append(part);
    }
    return out;
}

ExtractResult extract(const std::string& archivePath, const std::string& folder, const Hooks& hooks,
                      const Options& options)
{
    Archive archive;
    ArchiveError error = archive.open(archivePath);
    if (error != ArchiveError::None) {
        ExtractResult result;
        result.error = error;
        sendMessage(hooks, archivePath + ": " + describe(error) + "\n");
        return result;
    }
    return extract(archive, folder, hooks, options);
}

ExtractResult extract(const Archive& archive, const std::string& folder, const Hooks& hooks,
                      const Options& options)
{
    ExtractResult result;
    Fd root;
    if (makeFolderPath(folder, options.folderMode))
        root.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        result.folderError = true;
        sendMessage(hooks, folder + ": cannot make the extraction folder\n");
        return result;
    }
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();

    std::uint64_t budget = options.maxTotalBytes;
    bool stopped = false;
    result.members.reserve(archive.members().size());
    for (const Member& m : archive.members()) {
        MemberResult r;
        r.index = m.index;
        r.name = m.name;
        if (!stopped && hooks.pump && !hooks.pump())
            stopped = true;
        if (stopped) {
            r.status = Status::Cancelled;
        } else if (hooks.select && !hooks.select(m)) {
            r.status = Status::NotSelected;
        } else {
            r.status = extractOne(archive, m, root.get(), base, hooks, options, budget, r.path, r.error);
            if (r.status == Status::Extracted && !m.isFolder()) {
                budget -= m.uncompressedSize;
                result.bytesWritten += m.uncompressedSize;
            }
            if (r.status != Status::Extracted && r.status != Status::FolderEntry)
                sendMessage(hooks, std::string(describe(r.status)) + ": " + m.name + "\n");
        }
        result.members.push_back(std::move(r));
    }
    return result;
}

} // namespace unzip
