// The gathered log writes against real files: what a commit wrote is in the file when it returns,
// even when the process dies at once; transactions larger than the cache (frames written, read back
// and written again before the commit) come out whole; a write the system refuses fails the commit
// and leaves the committed rows as they were. The file is read back through SQLite's own layer.
#include "platform/dao/LogVfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string freshPath(const std::string& name)
{
    const std::string p = (std::filesystem::current_path() / (name + ".db")).string();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(p + suffix);
    return p;
}

sqlite3* openWith(const std::string& path, const char* vfs)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

int run(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

long long number(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    const long long n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

std::string text(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    std::string out =
        sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
    sqlite3_finalize(s);
    return out;
}

// A connection set up as the layer sets up its own: exclusive, write-ahead log, no sync per commit.
sqlite3* openLogged(const std::string& path, int cachePages)
{
    sqlite3* db = openWith(path, dao::detail::logVfsName());
    if (!db)
        return nullptr;
    run(db, "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
            "PRAGMA cache_size = " +
                std::to_string(cachePages));
    return db;
}

// Runs fn in a child that then dies without closing anything; gives fn's exit code.
template <class Fn> int inDyingChild(Fn&& fn)
{
    const pid_t pid = fork();
    if (pid == 0)
        std::_Exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LogVfs, CommitsAreInTheFileWhenTheProcessDies)
{
    struct Case
    {
        const char* name;
        int cachePages; // small: the transaction spills frames to the log before its commit
        int rows;
        int blob;
    } cases[] = {
        {"small", 2000, 50, 100},
        {"spilled", 10, 3000, 700},
        {"past the gathering bound", 4000, 12000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = freshPath("dies");
        const int code = inDyingChild([&] {
            sqlite3* db = openLogged(path, c.cachePages);
            if (!db || run(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB, w TEXT)") != SQLITE_OK ||
                run(db, "CREATE INDEX tw ON t(w)") != SQLITE_OK)
                return 2;
            // First a committed set, then a transaction that writes every row twice (frames of this
            // transaction rewritten in place) and undoes part of itself.
            if (run(db, "INSERT INTO t(v, w) VALUES (zeroblob(10), 'first')") != SQLITE_OK)
                return 3;
            const std::string n = std::to_string(c.rows), b = std::to_string(c.blob);
            if (run(db, "BEGIN; WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM i WHERE x < " +
                            n + ") INSERT INTO t(v, w) SELECT randomblob(" + b +
                            "), hex(randomblob(8)) FROM i;"
                            "UPDATE t SET w = w || 'x';"
                            "SAVEPOINT part; DELETE FROM t WHERE k % 3 = 0; ROLLBACK TO part; RELEASE part;"
                            "DELETE FROM t WHERE k % 5 = 0; COMMIT") != SQLITE_OK)
                return 4;
            // An open transaction at death must leave no trace.
            if (run(db, "BEGIN; DELETE FROM t; INSERT INTO t(v, w) VALUES (zeroblob(5), 'lost')") !=
                SQLITE_OK)
                return 5;
            return 0;
        });
        ASSERT_EQ(code, 0);

        sqlite3* db = openWith(path, nullptr);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(text(db, "PRAGMA integrity_check"), "ok");
        const long long all = c.rows + 1;
        EXPECT_EQ(number(db, "SELECT count(*) FROM t"), all - all / 5);
        EXPECT_EQ(number(db, "SELECT count(*) FROM t WHERE w = 'lost'"), 0);
        EXPECT_EQ(number(db, "SELECT count(*) FROM t WHERE w NOT LIKE '%x'"), 0);
        sqlite3_close(db);
    }
}

TEST(LogVfs, ARefusedWriteFailsTheCommitAndKeepsWhatWasCommitted)
{
    const std::string path = freshPath("refused");
    {
        sqlite3* db = openLogged(path, 2000);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(
            run(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB); INSERT INTO t(v) VALUES (zeroblob(10))"),
            SQLITE_OK);
        sqlite3_close(db);
    }
    const int code = inDyingChild([&] {
        sqlite3* db = openLogged(path, 2000);
        if (!db || run(db, "INSERT INTO t(v) VALUES (zeroblob(20))") != SQLITE_OK)
            return 2;
        // From here no file of this process may grow past 2 MB: the next commit cannot be written.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{2u << 20, 2u << 20};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        const int rc = run(db, "BEGIN; WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM i WHERE "
                               "x < 400) INSERT INTO t(v) SELECT randomblob(10000) FROM i; COMMIT");
        return rc == SQLITE_OK ? 4 : 0;
    });
    ASSERT_EQ(code, 0);

    sqlite3* db = openWith(path, nullptr);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(text(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(number(db, "SELECT count(*) FROM t"), 2);
    sqlite3_close(db);
}

} // namespace
