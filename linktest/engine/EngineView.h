#pragma once
// What the engine shows and asks of the main window, behind one interface so the engine runs without
// widgets: the control-screen labels, the database-state and activity panels, the test commands'
// states and captions, the busy pointer, one pass of pending window events, and the end of the
// program after an unattended run.
//
// The window implements it over its widgets; the headless driver and the tests record the writes.
// Every method has a do-nothing default, so a view implements only what it shows. An EngineView is
// also the transaction's HttpView: its lblOperation, lblTimer, lblRetry, lblDocProc and lblBytesCount
// writes arrive through setLabelText like the engine's own.
//
//   struct Screen : linktest::EngineView {
//       void setLabelText(const std::string& label, const std::string& text) override { ... }
//   };
//   Screen screen;
//   linktest::Engine engine(parts, &screen);
//   // "lblOperation" <- "Get next URL to test", "pnlDBState" <- "Test Completed", ...
#include "linktest/engine/HttpView.h"

#include <string>

namespace linktest {

class EngineView : public HttpView
{
public:
    // A control-screen label by its control name: "lblOperation", "lblStatus", "lblURL", "lblService",
    // "lblHost", "lblHostIP", "lblPort", "lblDocProc", "lblBytesCount", "lblTimer", "lblRetry".
    // Texts are set at once (the step runs inside a timer event).
    virtual void setLabelText(const std::string& label, const std::string& text)
    {
        (void)label;
        (void)text;
    }
    // The main window's status panels.
    virtual void setDBState(const std::string& text) { (void)text; } // pnlDBState
    virtual void setActive(const std::string& text) { (void)text; }  // pnlActive
    // A command button or menu item by its control name ("cmdRun", "mnuRun", "cmdClose", ...).
    virtual void setCommandEnabled(const std::string& command, bool enabled)
    {
        (void)command;
        (void)enabled;
    }
    virtual void setCommandCaption(const std::string& command, const std::string& caption)
    {
        (void)command;
        (void)caption;
    }
    // The blink of lblOperation while a new test waits (TimerMode 2).
    virtual void toggleOperationBold() {}
    // The hourglass while reports are made; false restores the default pointer.
    virtual void setBusyPointer(bool busy) { (void)busy; }
    // Handles the pending window events once, without waiting.
    virtual void processPendingEventsOnce() {}
    // A completed run with "exit after run": the program ends now (the database is already closed).
    virtual void endProgram() {}

    // HttpView, routed to the labels.
    void showOperation(const std::string& text) override { setLabelText("lblOperation", text); }
    void showTimer(int countdown) override { setLabelText("lblTimer", std::to_string(countdown)); }
    void showRetry(int retries) override { setLabelText("lblRetry", std::to_string(retries)); }
    void showDocProc(const std::string& text) override { setLabelText("lblDocProc", text); }
    void showBytesCount(const std::string& text) override { setLabelText("lblBytesCount", text); }
};

} // namespace linktest
