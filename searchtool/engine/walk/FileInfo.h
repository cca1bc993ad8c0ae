#pragma once
// CFileInfo: the status of one file (attributes, times, size, name) that can be read from a file and
// written back to another, used to keep time stamps over a replace, to handle read-only files and by the
// Touch dialog.
//
// Times are held as local file times (platform/files converts from and to the file system's universal
// times). Attributes use the classic bits of platform/files/FileStatus.h (read-only = owner write bit,
// hidden = dot name or stored bit, system/archive in "user.dos.attrib"). The creation time is read where the
// file system keeps one and can never be set: Set() leaves it alone.
//
//   searchtool::CFileInfo keep;
//   keep.Get("/data/a.txt");          // before rewriting the file
//   ...
//   keep.Set("/data/a.txt");          // the old attributes and last-write time again
#include "platform/files/FileTimes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace searchtool {

class CFileInfo
{
public:
    uint32_t m_nState = 0; // 2 after CompareContents found equal contents
    uint32_t m_nAttributes = 0;
    files::FileTime m_ftCreation = 0;   // local
    files::FileTime m_ftLastAccess = 0; // local
    files::FileTime m_ftLastWrite = 0;  // local
    uint64_t m_nSize = 0;
    uint32_t m_nUser1 = 0;
    uint32_t m_nUser2 = 0;

    CFileInfo() = default;
    virtual ~CFileInfo() = default;
    virtual void Reserved() {}

    // True when both files have this record's size and the same bytes; then both states become 2. Before
    // each block `pump` runs (the window's messages); when it returns false the comparison stops with
    // false. A file that cannot be read gives false.
    virtual bool CompareContents(CFileInfo& other, const std::function<bool()>& pump = {});

    void SetName(const std::string& name) { m_strName = name; }
    const std::string& Name() const { return m_strName; }

    // Reads the file's status; a last name component with "*" or "?" takes the first matching entry.
    // False (and everything 0, no name) when there is no such entry. A creation or last-access time of 0
    // reads as the last-write time.
    bool Get(const std::string& name);
    // Writes this record's attributes and times (last write, and last access when not 0) to the file. A
    // last-write time of 0 leaves the times alone.
    bool Set(const std::string& name);

private:
    std::string m_strName;
};

} // namespace searchtool
