#include "platform/files/DriveType.h"

#include <climits>
#include <cstdlib>
#include <sys/statfs.h>

namespace files {
namespace {

bool under(const std::string& path, const std::string& folder)
{
    return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

} // namespace

DriveType driveType(const std::string& path)
{
    if (path.empty())
        return DriveType::NoRootDir;
    std::string p = path;
    char resolved[PATH_MAX];
    while (!::realpath(p.c_str(), resolved)) {
        auto slash = p.rfind('/');
        if (slash == std::string::npos || p == "/")
            return DriveType::NoRootDir;
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
    const std::string real = resolved;
    struct statfs fs
    {
    };
    if (::statfs(real.c_str(), &fs) != 0)
        return DriveType::Unknown;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:     // nfs
    case 0x517BUL:     // smb
    case 0xFF534D42UL: // cifs
    case 0xFE534D42UL: // smb2
    case 0x65735546UL: // fuse
    case 0x5346414FUL: // afs
    case 0x01021997UL: // 9p
    case 0x00C36400UL: // ceph
    case 0x73757245UL: // coda
        return DriveType::Remote;
    case 0x9660UL:     // iso9660
    case 0x15013346UL: // udf
        return DriveType::CdRom;
    default:
        break;
    }
    if (under(real, "/media") || under(real, "/run/media"))
        return DriveType::Removable;
    return DriveType::Fixed;
}

} // namespace files
