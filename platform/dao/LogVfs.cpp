#include "platform/dao/LogVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace dao::detail {

namespace {

// A log frame begins with a 24-byte header; bytes 4 to 7 hold the database size after a commit,
// and are zero in every frame but a transaction's last.
constexpr int kFrameHeaderSize = 24;
// Past this a transaction's frames (a cache spill of a very large one) go out before the commit.
constexpr std::size_t kMaxGathered = 8u << 20;
// The system layer takes at most 128 KB in one write.
constexpr std::size_t kWriteChunk = 64u << 10;

struct LogFile
{
    sqlite3_file base;  // its methods are ours
    sqlite3_file* real; // the system file, in the same allocation after this struct
    std::vector<char>* gathered;
    sqlite3_int64 start;   // file offset of gathered[0]
    sqlite3_int64 lastEnd; // where the last write ended
    bool commitNext;       // the next write is the page of a commit frame
};

// Our part of a file object, then the system's, kept aligned for the latter.
constexpr int kHead = static_cast<int>((sizeof(LogFile) + 15) / 16 * 16);

sqlite3_vfs g_vfs;
sqlite3_vfs* g_system = nullptr;
sqlite3_io_methods g_methods;

LogFile* asLog(sqlite3_file* f)
{
    return reinterpret_cast<LogFile*>(f);
}

int writeOut(LogFile* f)
{
    std::vector<char>& g = *f->gathered;
    int rc = SQLITE_OK;
    for (std::size_t done = 0; rc == SQLITE_OK && done < g.size(); done += kWriteChunk) {
        const std::size_t n = std::min(kWriteChunk, g.size() - done);
        rc = f->real->pMethods->xWrite(f->real, g.data() + done, static_cast<int>(n),
                                       f->start + static_cast<sqlite3_int64>(done));
    }
    g.clear();
    return rc;
}

int logClose(sqlite3_file* file)
{
    LogFile* f = asLog(file);
    const int rc = writeOut(f);
    const int closed = f->real->pMethods->xClose(f->real);
    delete f->gathered;
    f->gathered = nullptr;
    return rc != SQLITE_OK ? rc : closed;
}

int logRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    LogFile* f = asLog(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xRead(f->real, out, amount, offset);
}

int logWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    LogFile* f = asLog(file);
    std::vector<char>& g = *f->gathered;
    const auto* bytes = static_cast<const char*>(data);
    const bool commitPage = f->commitNext;
    f->commitNext =
        amount == kFrameHeaderSize && (bytes[4] != 0 || bytes[5] != 0 || bytes[6] != 0 || bytes[7] != 0);
    const sqlite3_int64 end = f->start + static_cast<sqlite3_int64>(g.size());
    int rc = SQLITE_OK;
    if (!g.empty() && offset >= f->start && offset + amount <= end) {
        // A frame of this transaction written again: it is still here.
        std::memcpy(g.data() + (offset - f->start), bytes, static_cast<std::size_t>(amount));
    } else if (!g.empty() && offset == end) {
        g.insert(g.end(), bytes, bytes + amount);
    } else if (g.empty() && offset == f->lastEnd) {
        f->start = offset;
        g.assign(bytes, bytes + amount);
    } else {
        rc = writeOut(f);
        if (rc == SQLITE_OK)
            rc = f->real->pMethods->xWrite(f->real, data, amount, offset);
    }
    f->lastEnd = offset + amount;
    if (rc == SQLITE_OK && (commitPage || g.size() >= kMaxGathered))
        rc = writeOut(f);
    return rc;
}

int logTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    LogFile* f = asLog(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    f->lastEnd = -1;
    return f->real->pMethods->xTruncate(f->real, size);
}

int logSync(sqlite3_file* file, int flags)
{
    LogFile* f = asLog(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xSync(f->real, flags);
}

int logFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    LogFile* f = asLog(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xFileSize(f->real, size);
}

int logLock(sqlite3_file* file, int level)
{
    sqlite3_file* r = asLog(file)->real;
    return r->pMethods->xLock(r, level);
}

int logUnlock(sqlite3_file* file, int level)
{
    sqlite3_file* r = asLog(file)->real;
    return r->pMethods->xUnlock(r, level);
}

int logCheckReservedLock(sqlite3_file* file, int* out)
{
    sqlite3_file* r = asLog(file)->real;
    return r->pMethods->xCheckReservedLock(r, out);
}

int logFileControl(sqlite3_file* file, int op, void* arg)
{
    LogFile* f = asLog(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int logSectorSize(sqlite3_file* file)
{
    sqlite3_file* r = asLog(file)->real;
    return r->pMethods->xSectorSize(r);
}

int logDeviceCharacteristics(sqlite3_file* file)
{
    sqlite3_file* r = asLog(file)->real;
    return r->pMethods->xDeviceCharacteristics(r);
}

int logOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    if (!(flags & SQLITE_OPEN_WAL))
        return g_system->xOpen(g_system, name, file, flags, outFlags);
    LogFile* f = asLog(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kHead);
    f->real->pMethods = nullptr;
    f->gathered = new (std::nothrow) std::vector<char>();
    if (!f->gathered)
        return SQLITE_NOMEM;
    f->start = 0;
    f->lastEnd = -1;
    f->commitNext = false;
    const int rc = g_system->xOpen(g_system, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        delete f->gathered;
        f->gathered = nullptr;
        return rc;
    }
    f->base.pMethods = &g_methods;
    return SQLITE_OK;
}

void registerVfs()
{
    g_system = sqlite3_vfs_find(nullptr);
    g_vfs = *g_system;
    g_vfs.zName = "dao-log";
    g_vfs.pNext = nullptr;
    g_vfs.szOsFile = kHead + g_system->szOsFile;
    g_vfs.xOpen = logOpen;

    g_methods = sqlite3_io_methods{};
    g_methods.iVersion = 1; // no shared memory or memory mapping on a log file
    g_methods.xClose = logClose;
    g_methods.xRead = logRead;
    g_methods.xWrite = logWrite;
    g_methods.xTruncate = logTruncate;
    g_methods.xSync = logSync;
    g_methods.xFileSize = logFileSize;
    g_methods.xLock = logLock;
    g_methods.xUnlock = logUnlock;
    g_methods.xCheckReservedLock = logCheckReservedLock;
    g_methods.xFileControl = logFileControl;
    g_methods.xSectorSize = logSectorSize;
    g_methods.xDeviceCharacteristics = logDeviceCharacteristics;
    sqlite3_vfs_register(&g_vfs, 0);
}

} // namespace

const char* logVfsName()
{
    static std::once_flag once;
    std::call_once(once, registerVfs);
    return g_vfs.zName;
}

} // namespace dao::detail
