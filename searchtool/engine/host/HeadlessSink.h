#pragma once
// A results list and a run host without a window, for tests and the headless driver (tests/qvrun.cpp).
//
// RecordingSink keeps every line it is given (with its markers), the hit data and the real paths of file
// lines; it can refuse lines
// after a number of them, as a full list does. HeadlessHost records the progress texts and can stop the
// run from inside its pump, as a command handled there would.
//
//   searchtool::RecordingSink sink;
//   searchtool::ResultsWriter writer(&sink);
//   searchtool::RunState state;
//   searchtool::HeadlessHost host;
//   host.onPump = [&](int64_t n) { if (n == 100) state.m_bIdle = 1; };   // stop at the 100th pump
#include "searchtool/engine/host/ResultsSink.h"
#include "searchtool/engine/host/RunHost.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace searchtool {

class RecordingSink : public ResultsSink
{
public:
    struct Hit
    {
        int64_t index;
        int64_t column;
        int64_t length;
    };
    std::vector<std::string> lines;
    std::vector<Hit> hits;
    std::map<int64_t, std::string> filePaths; // SetFilePath, by line
    int hitBox = 0;
    int64_t resets = 0;
    int64_t capacity = INT64_MAX; // lines taken before AddString fails

    int64_t AddString(const std::string& line) override;
    void SetHitData(int64_t index, int64_t column, int64_t length) override;
    void SetFilePath(int64_t index, const std::string& path) override { filePaths[index] = path; }
    void SetHitBox(int box) override { hitBox = box; }
    void ResetContent() override;
};

class HeadlessHost : public RunHost
{
public:
    int64_t pumps = 0;
    std::function<void(int64_t pumpNumber)> onPump; // runs inside pump()
    bool ending = false;                            // pump() returns false when set
    std::string lastProgress;
    int64_t progressTexts = 0;
    bool keepProgress = false; // keep every progress text in `progress`
    std::vector<std::string> progress;
    std::string caption;
    bool waitCursor = false;
    int64_t commandUpdates = 0;
    int64_t captionResets = 0;
    int64_t closes = 0;
    bool defaultPrinter = false;      // the system has a default printer
    std::vector<std::string> printed; // the content of each file given to the default printer

    bool pump() override;
    void setProgressText(const std::string& text) override;
    void setCaption(const std::string& text) override { caption = text; }
    void setWaitCursor(bool on) override { waitCursor = on; }
    void updateCommandUI() override { ++commandUpdates; }
    void resetResultsCaption() override { ++captionResets; }
    void postClose() override { ++closes; }
    bool hasDefaultPrinter() override { return defaultPrinter; }
    void printOnDefaultPrinter(const std::string& path) override;
};

} // namespace searchtool
