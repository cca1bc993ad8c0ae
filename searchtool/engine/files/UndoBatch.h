#pragma once
// UndoBatch: the undo files of one replace run, QVUNDO.BAT and QVUNDO.sh in the work folder. Each line
// copies a saved file back: in QVUNDO.BAT
//     COPY "<source>" "<target>"<CR><LF>
// and in QVUNDO.sh (mode 0700, after a "#!/bin/sh" line)
//     [ '<source>' -ef '<target>' ] || cp -pf -- '<source>' '<target>'<LF>
// Normally the source is the backup copy and the target the replaced file; with "Write to Backup Dir"
// the source is the file and the target its new copy in the backup folder. (A backup that is still the
// file itself, linked there by a commit that stopped short of its rename, has nothing to restore.)
//
// Both files are made anew (any old file or link of that name removed first, never followed) by Begin(),
// which the run's first commit calls before it changes anything, so they hold that run's lines only, an
// earlier run's lines never stand for this run's changes, and a run that commits nothing leaves the last
// run's files alone. Every line is written and synced before Add() returns, and the commit adds a file's
// line before it renames the new content into place, so a run that is killed leaves undo files naming
// every file it replaced (and at most one it was about to replace, whose backup holds the same bytes).
//
// Names: QVUNDO.BAT cannot carry a double quote, CR, LF or NUL (such a line is left out of it) and doubles
// every "%"; QVUNDO.sh writes "'" as '\'' and carries everything but NUL.
//
//   searchtool::UndoBatch undo("/home/u/.local/share/QV32/");
//   if (!undo.Begin()) ...                          // errno in LastError()
//   if (undo.Add("/bak/a.txt", "/data/a.txt") == searchtool::UndoBatch::Written) ...
#include <string>

namespace searchtool {

class UndoBatch
{
public:
    enum Result {
        Written,     // in both files
        ShellOnly,   // the batch file cannot carry the names; QVUNDO.sh has the line
        NotWritable, // neither file can carry the names (a NUL byte)
        Failed,      // a file could not be made or written (errno in LastError())
    };

    // `workFolder` ends with "/" (GetWorkPath) or not.
    explicit UndoBatch(std::string workFolder);
    ~UndoBatch();
    UndoBatch(const UndoBatch&) = delete;
    UndoBatch& operator=(const UndoBatch&) = delete;

    // Makes both files anew (synced, with the folder); false when they cannot be made. A second call
    // while they are open does nothing.
    bool Begin();
    // Writes and syncs one line (Begin() first when the files are not open yet).
    Result Add(const std::string& source, const std::string& target);
    // The same without the sync, for commits made in a batch: Sync() then makes every line written so far
    // durable at once (false, errno in LastError(), when the system cannot).
    Result AddUnsynced(const std::string& source, const std::string& target);
    bool Sync();
    // Where the lines written so far end, and cutting both files back there (synced): the lines of commits
    // that a stop left out of a batch go again.
    struct Mark
    {
        long long bat = 0, sh = 0;
    };
    Mark Position() const { return {m_batLength, m_shLength}; }
    bool TruncateTo(const Mark& mark);
    // Closes the files (the run's end). A later Add makes them anew.
    void Close();

    bool IsOpen() const { return m_batFd >= 0; }
    int LastError() const { return m_error; }
    const std::string& BatchPath() const { return m_batPath; }
    const std::string& ShellPath() const { return m_shPath; }

    // The lines as written (without writing anything); false when the names cannot be carried.
    static bool BatchLine(const std::string& source, const std::string& target, std::string& line);
    static bool ShellLine(const std::string& source, const std::string& target, std::string& line);

private:
    std::string m_batPath;
    std::string m_shPath;
    int m_batFd = -1;
    int m_shFd = -1;
    int m_error = 0;
    long long m_batLength = 0, m_shLength = 0;
};

} // namespace searchtool
