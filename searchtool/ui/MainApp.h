#pragma once
// CMainApp: the search tool's start-up. It decides whether the texts come from a language pack, keeps the
// program to one instance when the "One Instance" setting asks for it, fixes the help file, and runs the
// main dialog; the program ends when the dialog closes.
//
// Language pack: QVLANG.lng beside the program (LanguagePack.h), read as data. A pack whose version differs
// from the program's (any of the four numbers) is refused with message 3018, shown in the pack's own
// language, and the built-in texts stay; a pack without a version is used unchecked.
//
// Single instance: every start listens on a local socket named for the user and the user's settings file.
// With Flags/"One Instance" set, a start that finds another instance listening asks it to come to the front
// and ends at once; its command line is dropped. A socket left behind by a program that crashed is
// replaced.
//
// Boxes go through prompter(); the program installs the Qt prompter before InitInstance().
//
//   searchtool::CMainApp app(files::programFolder() + "/QV32", args);
//   if (!app.InitInstance()) return 0;      // handed to the running instance
//   return app.Run();
#include "searchtool/ui/MainDlg.h"
#include "searchtool/ui/Prompter.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace searchtool {

// "a.b.c.d" of the program's own version.
std::string programVersionString();
// The help file of a program file: the name cut at its last "3" (within the file name), then ".html":
// ".../qv32" gives ".../qv.html"; a name without a "3" just gets ".html" in place of its extension.
std::string helpFileFor(const std::string& programPath);

class CMainApp : public QObject
{
    Q_OBJECT
public:
    // `programPath`: the program file (its folder holds the language pack and the help file);
    // `args`: the arguments after the program name.
    CMainApp(std::string programPath, std::vector<std::string> args);
    ~CMainApp() override;

    // Everything before the dialog runs. False when the start was handed to another instance: the
    // program ends then.
    bool InitInstance();
    // Runs the main dialog modally; the exit code says how the last run went (CMainDlg::m_nExitCode).
    int Run();

    // Finds a running instance and asks it to come to the front; true when one answered.
    static bool ActivatePreviousInstance(const QString& serverName);
    // The local socket name of this user's instance.
    static QString instanceServerName();

    CMainDlg* mainDialog() const { return m_pMainDlg.get(); }
    bool languagePackInUse() const { return m_bPackInUse; }
    const std::string& helpFile() const { return m_strHelpFile; }
    const std::string& programFolder() const { return m_strProgramFolder; }
    // How often another start asked this one to come to the front.
    int activationRequests() const { return m_nActivations; }

    // The version the language pack must carry (the program's; tests set another).
    std::string m_strProgramVersion;

signals:
    void activationRequested();

private:
    void loadLanguagePack();
    void listenForOtherStarts();

    std::string m_strProgramPath;
    std::vector<std::string> m_args;
    std::string m_strProgramFolder; // with its final "/"
    std::string m_strHelpFile;
    bool m_bPackInUse = false;
    std::unique_ptr<class InstanceListener> m_server;
    std::unique_ptr<CMainDlg> m_pMainDlg;
    int m_nActivations = 0;
};

} // namespace searchtool
