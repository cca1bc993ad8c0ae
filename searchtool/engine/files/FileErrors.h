#pragma once
// Per-file errors of a run. ReportFileError puts one result line (the message, a blank, the file's name
// without its folder, and, where the system said why, ": " and its text) into the results and the output
// file, and shows the same text in an OK box unless "Quiet Mode" is on; the run then goes on with the next
// file. The texts of the run's file errors are collected here so that every caller reports a failure in the
// same words.
//
//   searchtool::FileErrorReporter errors{&writer, &prompter, options.m_bQuietMode != 0};
//   searchtool::ReportFileError(errors, "/data/a.txt", &out, searchtool::kErrorOpening);
//   // result line "Error opening  a.txt" (the text ends with a blank)
//   searchtool::ReportFileError(errors, "/data/a.txt", &out, searchtool::kErrorWritingFile, ENOSPC);
//   // "Error writing (another app may own it) file a.txt: No space left on device"
#include <string>

namespace searchtool {

class CDownLoadFile;
class ResultsWriter;
class RunPrompter;

// Where a run's file errors go. Either pointer may be null (no list, no boxes).
struct FileErrorReporter
{
    ResultsWriter* results = nullptr;
    RunPrompter* prompter = nullptr;
    bool quietMode = false;
};

void ReportFileError(const FileErrorReporter& to, const std::string& path, CDownLoadFile* output,
                     const std::string& message, int error = 0);

// The text of a file error: `message`, a blank, the name (as ShownName shows it) and, for a non-zero
// errno, ": " and the system's text.
std::string FileErrorText(const std::string& message, const std::string& path, int error = 0);

// The last component of a path (the whole path when it has no "/").
std::string FileNamePart(const std::string& path);

// The run's per-file error texts.
inline constexpr const char* kErrorOpening = "Error opening ";
inline constexpr const char* kErrorOpeningTempFile = "Error opening temp file";
inline constexpr const char* kErrorSeeking = "Error seeking in file";
inline constexpr const char* kErrorReading = "Error reading file";
inline constexpr const char* kErrorWritingTempFile = "Error writing to temp file";
inline constexpr const char* kErrorWritingReplaceString = "Error writing replace string to temp file";
inline constexpr const char* kErrorWritingOutputFile = "Error writing to output file";
inline constexpr const char* kErrorBackup = "Error creating/writing file to backup directory";
inline constexpr const char* kErrorWritingFile = "Error writing (another app may own it) file";
// Ours: the file changed on disk between its last read and the commit, so the new content was not written.
inline constexpr const char* kErrorChangedMeanwhile = "File was changed by another program, not replaced:";
// Ours: the undo batch could not take the line of a replaced file.
inline constexpr const char* kErrorUndoBatch = "Error writing the undo batch line for file";
// Ours: a file whose read would wait for ever (a pipe, some files of /proc and /sys) is not searched.
inline constexpr const char* kSkippedWouldBlock = "Skipped (its read would block) file";
// Ours: a name that neither undo file can carry (a NUL byte).
inline constexpr const char* kUndoLineLeftOut = "No undo line could be written for file";

} // namespace searchtool
