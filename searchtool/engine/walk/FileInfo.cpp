/*
 * Reads a file's attributes, size and times into a CFileInfo, writes attributes and times back to
 * a file, and compares two files byte by byte. Times are held in local form: Get converts from UTC
 * and Set converts back. CompareContents works on the names and sizes that Get stored, so both
 * objects need a successful Get first.
 */
#include "searchtool/engine/walk/FileInfo.h"

#include "platform/files/FileStatus.h"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <fstream>
#include <vector>

namespace searchtool {
namespace {

constexpr uint32_t kWritableBits =
    files::AttrReadOnly | files::AttrHidden | files::AttrSystem | files::AttrArchive;

// The first entry of the folder that matches a wildcard last component.
bool firstMatch(const std::string& name, std::string& found)
{
    const auto slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    const std::string mask = slash == std::string::npos ? name : name.substr(slash + 1);
    if (mask.find_first_of("*?") == std::string::npos)
        return false;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return false;
    bool ok = false;
    while (dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..")
            continue;
        // As the classic search does: "*" also takes names with a leading dot, and "\\" is no escape.
        if (::fnmatch(mask.c_str(), entry.c_str(), FNM_NOESCAPE) == 0) {
            found = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + entry;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

} // namespace

bool CFileInfo::Get(const std::string& name)
{
    files::FileStatus st;
    std::string path = name;
    // The name is tried as it stands first, so a file whose name really holds "*" is found before
    // any wildcard match.
    if (!files::readStatus(path, st) && !(firstMatch(name, path) && files::readStatus(path, st))) {
        m_nAttributes = 0;
        m_ftCreation = m_ftLastAccess = m_ftLastWrite = 0;
        m_strName.clear();
        return false;
    }
    m_strName = path;
    m_nAttributes = st.attributes;
    m_nSize = st.size;
    m_ftLastWrite = files::utcToLocal(st.lastWriteTime);
    m_ftLastAccess = st.lastAccessTime ? files::utcToLocal(st.lastAccessTime) : m_ftLastWrite;
    m_ftCreation = st.creationTime ? files::utcToLocal(st.creationTime) : m_ftLastWrite;
    return true;
}

bool CFileInfo::Set(const std::string& name)
{
    const auto current = files::readAttributes(name);
    if (!current)
        return false;
    const bool differ = (*current & kWritableBits) != (m_nAttributes & kWritableBits);
    bool written = false;
    if (differ && (*current & files::AttrReadOnly)) {
        // Make a file that is to lose its read-only bit writable before its times are touched.
        if (!files::writeAttributes(name, m_nAttributes))
            return false;
        written = true;
    }
    // A last-write time of 0 leaves both of the file's times untouched.
    if (m_ftLastWrite != 0) {
        const files::FileTime write = files::localToUtc(m_ftLastWrite);
        const files::FileTime access = m_ftLastAccess ? files::localToUtc(m_ftLastAccess) : 0;
        if (!files::setFileTimes(name, write, access))
            return false;
    }
    // Attributes not written above go on after the times, so a read-only bit that is being added
    // comes last.
    if (!written && differ)
        return files::writeAttributes(name, m_nAttributes);
    return true;
}

bool CFileInfo::CompareContents(CFileInfo& other, const std::function<bool()>& pump)
{
    if (m_nSize != other.m_nSize)
        return false;
    std::ifstream a(m_strName, std::ios::binary), b(other.m_strName, std::ios::binary);
    if (!a || !b)
        return false;
    constexpr size_t kBlock = 32000;
    std::vector<char> ba(kBlock), bb(kBlock);
    uint64_t left = m_nSize;
    // 70000 bytes are read as 32000, 32000 and 6000. Two empty files skip the loop and count as
    // equal. A false from the pump gives the same answer as a difference, and m_nState stays as it
    // was.
    while (left > 0) {
        if (pump && !pump())
            return false;
        const auto n = static_cast<std::streamsize>(std::min<uint64_t>(left, kBlock));
        a.read(ba.data(), n);
        b.read(bb.data(), n);
        if (a.gcount() != n || b.gcount() != n)
            return false;
        if (!std::equal(ba.begin(), ba.begin() + n, bb.begin()))
            return false;
        left -= static_cast<uint64_t>(n);
    }
    m_nState = other.m_nState = 2;
    return true;
}

} // namespace searchtool
