#include "platform/registry/Store.h"

#include "platform/files/FileWrite.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace registry {
namespace {

// Larger files are not a hive anybody wrote by hand or by this code; refuse rather than swallow memory.
constexpr off_t kMaxHiveSize = 64 * 1024 * 1024;

std::function<void(const std::string&)>& warningHandler()
{
    static std::function<void(const std::string&)> handler = [](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
    };
    return handler;
}

std::string errnoText(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool makeFolders(const std::string& folder)
{
    std::string partial;
    for (size_t pos = 0; pos <= folder.size();) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos)
            next = folder.size();
        partial = folder.substr(0, next);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        pos = next + 1;
    }
    return true;
}

struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

} // namespace

void setWarningHandler(std::function<void(const std::string&)> handler)
{
    warningHandler() = std::move(handler);
}

Store::Store(std::string filePath, std::string rootName, bool readOnly)
    : m_path(std::move(filePath)), m_root(std::move(rootName)), m_readOnly(readOnly), m_hive(m_root)
{
}

bool Store::readFile(Hive& hive, Identity& id, std::string& raw)
{
    id = Identity{};
    raw.clear();
    int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        hive = Hive(m_root);
        if (errno == ENOENT)
            return true;
        m_error = errnoText("cannot read", m_path);
        return false;
    }
    FdCloser closer{fd};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxHiveSize) {
        m_error = "cannot read " + m_path + ": not a registry file of sensible size";
        hive = Hive(m_root);
        return false;
    }
    raw.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < raw.size()) {
        ssize_t n = ::read(fd, raw.data() + done, raw.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = errnoText("cannot read", m_path);
            hive = Hive(m_root);
            return false;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    raw.resize(done);
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = static_cast<unsigned long long>(st.st_size);
    id.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    hive = Hive::parse(raw.data(), raw.size(), m_root);
    return true;
}

void Store::reportProblems(const Hive& hive)
{
    m_damaged = !hive.problems().empty();
    if (!m_damaged)
        return;
    std::string text = "The settings file " + m_path + " is damaged; what cannot be read counts as not set:";
    size_t shown = 0;
    for (const auto& p : hive.problems()) {
        if (++shown > 10) {
            text += "\n  ...";
            break;
        }
        text += "\n  " + p;
    }
    m_error = text;
    if (warningHandler())
        warningHandler()(text);
}

void Store::refresh()
{
    struct stat st
    {
    };
    Identity now;
    if (::stat(m_path.c_str(), &st) == 0) {
        now.exists = true;
        now.dev = st.st_dev;
        now.ino = st.st_ino;
        now.size = static_cast<unsigned long long>(st.st_size);
        now.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    if (m_loaded && now == m_identity)
        return;
    Hive hive(m_root);
    Identity id;
    std::string raw;
    readFile(hive, id, raw);
    m_hive = std::move(hive);
    m_identity = id;
    m_loaded = true;
    reportProblems(m_hive);
}

std::optional<Value> Store::value(const std::string& key, const std::string& name)
{
    refresh();
    if (const Value* v = m_hive.find(key, name))
        return *v;
    return std::nullopt;
}

std::optional<uint32_t> Store::dword(const std::string& key, const std::string& name)
{
    auto v = value(key, name);
    return v ? v->asDword() : std::nullopt;
}

std::optional<std::string> Store::string(const std::string& key, const std::string& name)
{
    auto v = value(key, name);
    if (!v || v->type != Type::String)
        return std::nullopt;
    return v->data;
}

std::optional<std::string> Store::binary(const std::string& key, const std::string& name)
{
    auto v = value(key, name);
    if (!v || v->type != Type::Binary)
        return std::nullopt;
    return v->data;
}

std::vector<std::string> Store::valueNames(const std::string& key)
{
    refresh();
    return m_hive.valueNames(key);
}

std::vector<std::string> Store::subKeyNames(const std::string& key)
{
    refresh();
    return m_hive.subKeyNames(key);
}

bool Store::hasKey(const std::string& key)
{
    refresh();
    return m_hive.hasKey(key);
}

Hive Store::snapshot()
{
    refresh();
    return m_hive;
}

bool Store::update(const std::function<void(Hive&)>& change)
{
    if (m_readOnly) {
        m_error = "the settings file " + m_path + " is read-only";
        return false;
    }
    const std::string folder = folderOf(m_path);
    if (!makeFolders(folder)) {
        m_error = errnoText("cannot make the folder", folder);
        return false;
    }
    const std::string lockPath = m_path + ".lock";
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        m_error = errnoText("cannot open", lockPath);
        return false;
    }
    FdCloser lockCloser{lockFd};
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            m_error = errnoText("cannot lock", lockPath);
            return false;
        }
    }
    // Closing the descriptor releases the lock, on every path out of here.

    Hive hive(m_root);
    Identity id;
    std::string raw;
    if (!readFile(hive, id, raw))
        return false;
    if (!hive.problems().empty()) {
        // Keep the hand-edited original once before the rewrite drops its unreadable lines.
        std::string keep = m_path + ".damaged";
        int keepFd = ::open(keep.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (keepFd < 0 && errno == EEXIST) {
            // An earlier damaged copy stays; this one gets a name of its own.
            std::string t = m_path + ".damaged-XXXXXX";
            std::vector<char> name(t.begin(), t.end());
            name.push_back('\0');
            keepFd = ::mkostemp(name.data(), O_CLOEXEC);
            keep = name.data();
        }
        if (keepFd < 0) {
            m_error = errnoText("cannot keep a copy of the damaged file as", keep);
            return false;
        }
        FdCloser keepCloser{keepFd};
        if (!files::writeAll(keepFd, raw) || ::fsync(keepFd) != 0) {
            m_error = errnoText("cannot keep a copy of the damaged file as", keep);
            return false;
        }
    }

    change(hive);
    const std::string text = hive.serialize();
    if (id.exists && text == raw) {
        // The file already says this: rewriting it would cost two syncs and change nothing. Programs save
        // their settings at every close, mostly unchanged.
        m_hive = std::move(hive);
        m_identity = id;
        m_loaded = true;
        m_damaged = false;
        m_error.clear();
        return true;
    }

    // Settings are private to the user (0600), and must survive a crash right after the write.
    files::ReplaceOptions replace;
    replace.durable = true;
    const files::ReplaceResult written = files::replaceFile(m_path, text, replace);
    if (written != files::Replaced) {
        m_error = errnoText(
            written == files::CannotCreate ? "cannot write a temporary file beside" : "cannot write", m_path);
        return false;
    }

    // What was just written is what the next read would find.
    m_hive = std::move(hive);
    struct stat st
    {
    };
    m_loaded = false;
    if (::stat(m_path.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_size) == text.size()) {
        m_identity.exists = true;
        m_identity.dev = st.st_dev;
        m_identity.ino = st.st_ino;
        m_identity.size = static_cast<unsigned long long>(st.st_size);
        m_identity.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        m_loaded = true;
    }
    m_damaged = false;
    m_error.clear();
    return true;
}

bool Store::setValue(const std::string& key, const std::string& name, Value v)
{
    return update([&](Hive& h) { h.set(key, name, std::move(v)); });
}

bool Store::setDword(const std::string& key, const std::string& name, uint32_t v)
{
    return setValue(key, name, Value::dword(v));
}

bool Store::setString(const std::string& key, const std::string& name, const std::string& v)
{
    return setValue(key, name, Value::string(v));
}

bool Store::setBinary(const std::string& key, const std::string& name, const std::string& bytes)
{
    return setValue(key, name, Value::binary(bytes));
}

bool Store::removeValue(const std::string& key, const std::string& name)
{
    return update([&](Hive& h) { h.removeValue(key, name); });
}

bool Store::removeKey(const std::string& key)
{
    return update([&](Hive& h) { h.removeKey(key); });
}

std::string userHivePath()
{
    std::string over = envOr("REGISTRY_USER_HIVE", "");
    if (!over.empty())
        return over;
    std::string config = envOr("XDG_CONFIG_HOME", envOr("HOME", "/tmp") + "/.config");
    return config + "/winreg/HKEY_CURRENT_USER.reg";
}

std::string machineHivePathIn(const std::string& folder)
{
    std::string over = envOr("REGISTRY_MACHINE_HIVE", "");
    if (!over.empty())
        return over;
    std::string f = folder.empty() ? std::string(".") : folder;
    if (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return (f == "/" ? std::string() : f) + "/HKEY_LOCAL_MACHINE.reg";
}

std::string machineHivePath()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return machineHivePathIn(n > 0 ? folderOf(std::string(buf, static_cast<size_t>(n))) : ".");
}

Store& currentUser()
{
    static Store store(userHivePath(), "HKEY_CURRENT_USER");
    return store;
}

Store& localMachine()
{
    static Store store(machineHivePath(), "HKEY_LOCAL_MACHINE", true);
    return store;
}

} // namespace registry
