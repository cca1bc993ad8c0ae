#pragma once
// Every message box, question and input box of the link-test program goes through one Prompter,
// so that database and engine code link no widgets, tests script the answers, and an unattended
// run never waits for a person.
//
// The window code installs a Qt-backed prompter at start-up; tests install a scripted fake; the
// unattended prompter (used for -x and automatic starts) writes "title | icon | text" to standard
// error and takes the default answer.
//
//   linktest::prompter().message("Command Line Error\r\n...", linktest::MsgIcon::Critical);
#include <string>

namespace linktest {

enum class MsgIcon { None, Critical, Exclamation, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

class Prompter
{
public:
    virtual ~Prompter() = default;

    // Shows a box and returns the button chosen. `title` empty means the program title; the
    // untitled boxes of the program pass the application name explicitly. `defaultAnswer` is the
    // answer an unattended run takes: the one that lets the run go on and deletes nothing.
    virtual MsgAnswer ask(const std::string& text, MsgIcon icon, MsgButtons buttons, const std::string& title,
                          MsgAnswer defaultAnswer) = 0;

    // An input box; returns false when cancelled. Unattended: false.
    virtual bool input(const std::string& prompt, const std::string& title, std::string& value)
    {
        (void)prompt;
        (void)title;
        (void)value;
        return false;
    }

    // Convenience: an OK box with the program title.
    void message(const std::string& text, MsgIcon icon, const std::string& title = {})
    {
        ask(text, icon, MsgButtons::Ok, title, MsgAnswer::Ok);
    }
};

// Writes each box to standard error and answers with its default.
class UnattendedPrompter : public Prompter
{
public:
    MsgAnswer ask(const std::string& text, MsgIcon icon, MsgButtons buttons, const std::string& title,
                  MsgAnswer defaultAnswer) override;
};

// The prompter in use; the unattended one until the window code installs its own.
Prompter& prompter();
// Installs `p` (not owned; nullptr restores the unattended prompter). Returns the previous one.
Prompter* setPrompter(Prompter* p);

// Text lines of a box are joined with CR LF.
std::string joinLines(std::initializer_list<std::string> lines);

} // namespace linktest
