#pragma once
// RunState: the members of one search or replace run that the run, the item passes over a file and the
// block search share. The main dialog owns one and hands it to every run; nothing of a run lives in
// globals, so two runs (a test and the program, or two tests) never see each other's state.
//
// Offsets, sizes and line counters are 64-bit. The flags are 0 or 1. m_bIdle is the stop flag: 1 when no
// run is active or the user asked to stop; every loop of a run ends when it finds it set.
//
//   searchtool::RunState rs;
//   rs.m_bIdle = 0;              // a run is active
//   ...                          // a Stop command sets rs.m_bIdle = 1
#include <cstdint>
#include <string>

namespace searchtool {

// The counters of one run.
struct RunTotals
{
    int32_t filesProcessed = 0;
    int32_t filesWithHits = 0;
    int32_t hits = 0;
    int32_t occurrencesReplaced = 0;
    int32_t filesReplaced = 0;
    int32_t passNumber = 0;
    int32_t archiveNumber = 0;
};

struct RunState
{
    int32_t m_bIdle = 1;           // stop flag (1: no run, or stop asked for)
    int32_t StopRequested = 0;     // ends an archive extraction; set with m_bIdle by every stop path
    std::string m_strStopReason;   // why an error stopped the run (its result line); "" for a stop command
    int32_t m_nRunningCommand = 0; // 40004 search, 40005 replace, 0 none
    std::string m_strCurFile;      // path of the file being worked on

    // Per file and pass.
    int32_t m_bBinaryFile = 0;
    int64_t m_nBytesRead = 0;      // file offset of the current block's first byte
    int64_t m_nOverlap = 0;        // minus the bytes the next block reads again; 0 after the last block
    int64_t m_nSizeChange = 0;     // sum of (hit length - replacement length) over the replacements
    int64_t m_nLineCount = 0;      // LF bytes counted so far in the file
    int64_t m_nLastLineBreak = -1; // every LF at or before this file offset is counted
    int64_t m_nHitLine = 0;        // line counter taken for the current hit

    // The block being searched: whether it is the file's last (a short read), and how many bytes before
    // its first byte and after its last one the buffer holds (the real neighbours, for whole words).
    bool m_bLastBlock = true;
    int m_nLookBehind = 0;
    int m_nLookAhead = 0;

    // Run flags set by the prompts.
    int32_t m_bReplaceRest = 0;
    int32_t m_bReplaceRestOfFolder = 0;
    int32_t m_bSkipRestOfFile = 0;
    int32_t m_bSkipRestOfFolder = 0;
    std::string m_strNotedFolder;

    RunTotals totals;

    // Starts a pass over a file: offsets and line counters from the file's start.
    void StartPass()
    {
        m_nBytesRead = 0;
        m_nOverlap = 0;
        m_nLineCount = 0;
        m_nLastLineBreak = -1;
        m_nHitLine = 0;
        m_bLastBlock = true;
        m_nLookBehind = 0;
        m_nLookAhead = 0;
    }
};

} // namespace searchtool
