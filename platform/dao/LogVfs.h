#pragma once
// The file layer every connection of this layer opens through: the system's own, except that the
// write-ahead log's appends are gathered and written in one call per commit.
//
// SQLite writes each log frame as two calls (its header, then the page). A parsed page of a site
// dirties over a thousand index pages, so its commit costs thousands of system calls, most of the
// time the page takes. Here the frames a transaction appends are kept in memory and written at once
// when the commit frame arrives, inside the same write call, so a commit still has all its frames
// in the file (in the system's cache, as before) when it returns, and a failed write still fails
// the commit. Anything that reads, syncs, sizes or cuts the log writes the gathered frames first;
// a write that is not an append goes straight to the file.
//
//   sqlite3_open_v2(path, &db, flags, dao::detail::logVfsName());
namespace dao::detail {

// The registered name, for sqlite3_open_v2 (registered on first call).
const char* logVfsName();

} // namespace dao::detail
