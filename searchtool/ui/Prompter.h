#pragma once
// Every message box and question of the search tool goes through one Prompter, so that engine code links no
// widgets, tests answer the boxes from a script, and a headless run never waits for a person.
//
// Every box of the program carries the title "QV32". The program installs the Qt prompter at start-up
// when there is a display; until then, without a display (HasNoDisplay) and in tests that install nothing,
// the unattended prompter writes each box to standard error and takes its default answer.
//
//   if (searchtool::prompter().ask(text, MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes) ...
//   searchtool::prompter().message(searchtool::strings().text(2041));
#include <string>

namespace searchtool {

inline constexpr const char* kProgramTitle = "QV32";

enum class MsgIcon { None, Critical, Exclamation, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

class Prompter
{
public:
    virtual ~Prompter() = default;
    // Shows a box and returns the button chosen; `defaultAnswer` is what an unattended run takes.
    virtual MsgAnswer ask(const std::string& text, MsgIcon icon, MsgButtons buttons,
                          MsgAnswer defaultAnswer = MsgAnswer::Ok) = 0;
    // An OK box.
    void message(const std::string& text, MsgIcon icon = MsgIcon::Exclamation)
    {
        ask(text, icon, MsgButtons::Ok, MsgAnswer::Ok);
    }
};

class UnattendedPrompter : public Prompter
{
public:
    MsgAnswer ask(const std::string& text, MsgIcon icon, MsgButtons buttons,
                  MsgAnswer defaultAnswer) override;
};

// QMessageBox with the program title; its parent is the active window.
class QtPrompter : public Prompter
{
public:
    MsgAnswer ask(const std::string& text, MsgIcon icon, MsgButtons buttons,
                  MsgAnswer defaultAnswer) override;
};

// True when no one can see a window: the offscreen and minimal platforms (CI, a remote shell). The program
// then installs no window prompters, so every box goes to standard error and takes its unattended answer.
bool HasNoDisplay();

Prompter& prompter();
// Installs `p` (not owned; nullptr restores the unattended one) and routes the engine's messages to it.
// Returns the previous prompter.
Prompter* setPrompter(Prompter* p);

} // namespace searchtool
