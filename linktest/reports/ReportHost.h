#pragma once
// What the reports need of the program around them, behind one interface so this library links no
// window code and tests run every report without a window: the main window's status panel pnlActive
// (written and read back), a pass of pending window events, the busy pointer, the wall clock for the
// "Prepared" texts, a random source for the progress cadence, opening a page with the desktop's
// browser, the folder picker, and the window that owns the report windows.
//
// The window code installs its host at start-up; until then (tools, tests) a plain host keeps the
// panel text in memory, reads the system clock, opens nothing and picks no folder.
//
//   class WindowReportHost : public linktest::ReportHost { ... };
//   static WindowReportHost host(mainWindow);
//   linktest::setReportHost(&host);
//   linktest::reportHost().setActive("Doing Reports - initialize");
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

class QWidget;

namespace linktest {

// How the folder picker is to be shown: its notice and caption (empty: the picker's own), the
// folder it starts in when that exists, its top-left corner in twips of the screen (negative: the
// picker's own placement), and whether its notice panel is hidden.
struct FolderRequest
{
    std::string notice;
    std::string caption;
    std::string startFolder;
    int leftTwips = -1;
    int topTwips = -1;
    bool hideNotice = false;
};

class ReportHost
{
public:
    ReportHost();
    virtual ~ReportHost() = default;

    // pnlActive: the reports write their progress there and read it back before their lists.
    virtual void setActive(const std::string& text) { m_active = text; }
    virtual std::string active() const { return m_active; }
    // Lets the window system handle what is pending (DoEvents).
    virtual void processPendingEvents() {}
    // The hourglass while a report runs; false restores the default pointer.
    virtual void setBusyPointer(bool busy) { (void)busy; }
    virtual std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::now(); }
    // Uniform in [0, 1).
    virtual double random01() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random); }
    // Opens `path` with the desktop's browser; the result is not looked at.
    virtual void openDocument(const std::string& path) { (void)path; }
    // The folder picker: the chosen folder, or empty when cancelled.
    virtual std::string chooseFolder(const FolderRequest& request)
    {
        (void)request;
        return {};
    }
    // The owner of the report windows (nullptr: none).
    virtual QWidget* parentWindow() const { return nullptr; }

    // For tests: the random source starts again from `seed`.
    void seedRandom(std::uint32_t seed) { m_random.seed(seed); }

private:
    std::string m_active;
    std::mt19937 m_random;
};

// The host in use (the plain one until the window code installs its own; never null).
ReportHost& reportHost();
// Installs `host` (not owned; nullptr restores the plain host). Returns the previous one.
ReportHost* setReportHost(ReportHost* host);

} // namespace linktest
