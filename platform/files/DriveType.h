#pragma once
// What kind of drive a path lies on, in the classic drive-type terms.
//
// Fixed is a local, non-removable file system. Network file systems (nfs, cifs/smb, afs, 9p, ceph ...) and
// FUSE mounts are remote; anything mounted under /media or /run/media is removable; optical file systems
// are CD-ROM. A path that does not exist is judged by its nearest existing parent.
//
//   if (files::driveType(files::programFolder()) == files::DriveType::Fixed) ...
#include <string>

namespace files {

enum class DriveType {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
};

DriveType driveType(const std::string& path);
inline bool isFixedDrive(const std::string& path)
{
    return driveType(path) == DriveType::Fixed;
}

} // namespace files
