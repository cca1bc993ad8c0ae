#pragma once
// ResultsSink: what a run needs of a results list. The main window's list, the replace confirmation's
// list and the headless recorder (HeadlessSink.h) implement it; the run reaches them only through
// ResultsWriter (ResultsWriter.h), which decides what is listed, spooled and written to the output file.
//
// A list shows lines with their markers (ResultLine.h) and draws them itself; it keeps its own text
// total and tree. It never throws for a full list: AddString returns a negative value and the writer
// stops listing (the lines still reach the output file).
#include <cstdint>
#include <string>

namespace searchtool {

class ResultsSink
{
public:
    virtual ~ResultsSink() = default;

    // Adds a line at the end; the index of the item that shows it (for a line folded into a collapsed
    // file, that file's item), or a negative value when the list cannot take more.
    virtual int64_t AddString(const std::string& line) = 0;
    // The hit of a hit line the run wrote straight into the list: its column in the line and its length.
    virtual void SetHitData(int64_t index, int64_t column, int64_t length) = 0;
    // The real path of the file line at `index`, given only when the line shows the path otherwise (a
    // control byte as "?"), so that what acts on the line's file finds that file. A list that opens no
    // files may ignore it.
    virtual void SetFilePath(int64_t /*index*/, const std::string& /*path*/) {}
    // Hit texts drawn inside a box (1) or not (0); the list measures its items again.
    virtual void SetHitBox(int hitBox) = 0;
    // Empties the list.
    virtual void ResetContent() = 0;
};

} // namespace searchtool
