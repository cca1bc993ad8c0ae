// The options dialog: every check before saving with its message, the entry window's checks, list
// editing, tab defaults, and the round trip of every option through the test database.
#include "linktest/testdb/Base64.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/ui/OptionsDialog.h"
#include "linktest/ui/OptionsModel.h"
#include "linktest/ui/tests/UiTestSupport.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace linktest;

namespace {

// Gives each test reset program values and an empty folder for its databases and reports. It opens
// no database itself; the tests that need one set databasePath and create it.
class OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::app();
        ResetProgramState();
        // The name is the same for all tests of this fixture and the folder is wiped at each
        // start, so two of them must not run at once from the same working directory.
        folder = fs::current_path() / "options";
        fs::remove_all(folder);
        fs::create_directories(folder);
        ProgramValues& pv = program();
        pv.programFolder = pv.writableFolder = pv.dataFolder = folder.string();
        ASSERT_TRUE(FinishSetUp());
    }
    // Closes a database that a test left open, also when an ASSERT ended it early, so that the
    // next test does not start with it. Some tests close it themselves, hence the condition.
    void TearDown() override
    {
        if (program().databaseOpen)
            CloseDataBase();
    }

    // A form that passes every check.
    static OptionsForm goodForm()
    {
        OptionsForm f;
        f.txtEmail = "me@example.test";
        // A start entry is stored as URL, ID and password joined by commas. Here the last two are
        // empty, but their commas stay.
        f.lstStartURL = {"http://localhost/,,"};
        return f;
    }

    fs::path folder;
};

// Each row breaks one rule on a fresh good form, so the message that appears can come from that
// change alone. The rows that pass show when a field is left unexamined, such as the proxy ID
// while the proxy box is not ticked.
TEST_F(OptionsTest, EveryCheckBeforeSavingWithItsMessageIconAndTab)
{
    struct Case
    {
        const char* what;
        std::function<void(OptionsForm&)> change;
        std::string message; // empty: passes
        MsgIcon icon;
        // Compared for failing rows alone; the -1 in the passing rows is a filler.
        int tab;
    };
    // Neither "no" nor "deeper" exists, so creating the last folder on its own has to fail.
    const std::string missingDir = (fs::current_path() / "options" / "no" / "deeper").string();
    const Case cases[] = {
        {"blank wait connect", [](OptionsForm& f) { f.txtWaitConnect = ""; },
         "The entry for Wait Connect Timeout is blank or not numeric", MsgIcon::Critical, kTabTestOptions},
        {"letters in wait connect", [](OptionsForm& f) { f.txtWaitConnect = "3x"; },
         "The entry for Wait Connect Timeout is blank or not numeric", MsgIcon::Critical, kTabTestOptions},
        {"zero wait connect would never end a request", [](OptionsForm& f) { f.txtWaitConnect = "0"; },
         "The entry for Wait Connect Timeout is blank or not numeric", MsgIcon::Critical, kTabTestOptions},
        {"wait response over 16 bits", [](OptionsForm& f) { f.txtWaitResponse = "40000"; },
         "The entry for Wait Response Timeout is blank or not numeric", MsgIcon::Critical, kTabTestOptions},
        {"negative retries", [](OptionsForm& f) { f.txtRetries = "-1"; },
         "The entry for Number of Retries is blank or not numeric", MsgIcon::Critical, kTabTestOptions},
        {"blanks around numbers pass", [](OptionsForm& f) { f.txtRetries = " 0 "; }, "", MsgIcon::None, -1},
        {"proxy without server", [](OptionsForm& f) { f.chkUseProxy = true; },
         "You have indicated that a Proxy Server should be used,\r\nbut have not supplied any server "
         "information!",
         MsgIcon::Critical, kTabTestOptions},
        {"proxy ID without password",
         [](OptionsForm& f) {
             f.chkUseProxy = true;
             f.txtProxyHost = "proxy.invalid:8080";
             f.txtID = "me";
         },
         "You must enter a password for the proxy server if you enter an ID", MsgIcon::Exclamation,
         kTabTestOptions},
        {"proxy password without ID",
         [](OptionsForm& f) {
             f.chkUseProxy = true;
             f.txtProxyHost = "proxy.invalid";
             f.txtPassword = "pw";
         },
         "You must enter an ID for the proxy server if you enter a Password", MsgIcon::Exclamation,
         kTabTestOptions},
        {"proxy fields unticked are not examined", [](OptionsForm& f) { f.txtID = "me"; }, "", MsgIcon::None,
         -1},
        {"no e-mail", [](OptionsForm& f) { f.txtEmail = "me.example.test"; },
         "An Internet E-mail address is required or you must indicate that you will remain anonymous!",
         MsgIcon::Critical, kTabNetiquette},
        {"anonymous without e-mail",
         [](OptionsForm& f) {
             f.txtEmail = "";
             f.chkNoEmail = true;
         },
         "", MsgIcon::None, -1},
        {"speed limit without a value",
         [](OptionsForm& f) {
             f.chkNoSpeedLimit = false;
             // Blanks count as no entry, so this meets the message for a missing value and not the
             // one for a value that is not numeric.
             f.txtMaxPerMin = "  ";
         },
         "You must either indicate that there is 'No speed limit' or\r\nenter enter a vaue for the Maximum "
         "number "
         "hits per minute to one server!!",
         MsgIcon::Critical, kTabNetiquette},
        {"speed limit not numeric",
         [](OptionsForm& f) {
             f.chkNoSpeedLimit = false;
             f.txtMaxPerMin = "ten";
         },
         "The value entered for Maximum hits per minute to one server is not numeric!", MsgIcon::Critical,
         kTabNetiquette},
        {"speed limit over 16 bits",
         [](OptionsForm& f) {
             f.chkNoSpeedLimit = false;
             // Above 32767, the greatest signed 16-bit value, so it is refused with the same
             // message as letters.
             f.txtMaxPerMin = "99999";
         },
         "The value entered for Maximum hits per minute to one server is not numeric!", MsgIcon::Critical,
         kTabNetiquette},
        {"speed limit zero",
         [](OptionsForm& f) {
             f.chkNoSpeedLimit = false;
             // Two zeros show that the value is judged as a number: it passes the numeric check
             // and is then refused as zero. A compare with the text "0" would let it through.
             f.txtMaxPerMin = "00";
         },
         "The value entered for Maximum hits per minute to one server cannot be zero!", MsgIcon::Critical,
         kTabNetiquette},
        {"no speed limit takes any text", [](OptionsForm& f) { f.txtMaxPerMin = "ten"; }, "", MsgIcon::None,
         -1},
        {"HTML reports without folder",
         [](OptionsForm& f) {
             f.chkHTMLRpt = true;
             f.txtRptDir = "   ";
         },
         "You must specify a directory for HTML reports", MsgIcon::Critical, kTabReports},
        {"HTML reports into a relative folder",
         [](OptionsForm& f) {
             f.chkHTMLRpt = true;
             f.txtRptDir = "Reports";
         },
         "You must specify a full path to the Report Directory", MsgIcon::Critical, kTabReports},
        {"relative folder without HTML reports", [](OptionsForm& f) { f.txtRptDir = "Reports"; }, "",
         MsgIcon::None, -1},
        {"folder whose parent is a file",
         [](OptionsForm& f) {
             f.chkHTMLRpt = true;
             // The parent is a device file, so looking for the folder fails with error 20 and not
             // with 2, which would mean that it is missing. The numbers and texts are those of
             // Linux.
             f.txtRptDir = "/dev/null/reports";
         },
         "Error checking for the Report Directory\r\nError code: 20 Not a directory", MsgIcon::Critical,
         kTabReports},
        {"missing folder, one level too deep, created on Yes",
         [missingDir](OptionsForm& f) {
             // The question whether to create the folder comes first and is answered Yes. Creating
             // it then fails with error 2, because its parent is missing too. Two boxes appear,
             // which is why the loop looks at the last one.
             f.chkHTMLRpt = true;
             f.txtRptDir = missingDir;
         },
         "Error attempting to create the Report Directory\r\nError code: 2 No such file or directory",
         MsgIcon::Critical, kTabReports},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uitest::ScriptedPrompter boxes;
        boxes.answers = {MsgAnswer::Yes}; // the create question, where it comes
        OptionsForm f = goodForm();
        c.change(f);
        // Stands for no tab, so a check that fails without setting its tab is noticed.
        int tab = -2;
        const bool ok = ValidateOptions(f, tab);
        if (c.message.empty()) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(boxes.boxes.empty());
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(tab, c.tab);
        // Ends the test here if no box was shown, since back() on an empty vector is undefined.
        ASSERT_FALSE(boxes.boxes.empty());
        const uitest::Box& last = boxes.boxes.back();
        EXPECT_EQ(last.text, c.message);
        EXPECT_EQ(last.icon, c.icon);
        EXPECT_EQ(last.title, "");
    }
}

TEST_F(OptionsTest, ValidationRewritesTheBoxesItTrims)
{
    uitest::ScriptedPrompter boxes;
    OptionsForm f = goodForm();
    // "No speed limit" is on in the good form, so this text is not refused but replaced by "0".
    f.txtMaxPerMin = "many";
    // Trimmed and written back even though HTML reports are off and the folder itself is not
    // checked.
    f.txtRptDir = "  /tmp  ";
    int tab = 0;
    ASSERT_TRUE(ValidateOptions(f, tab));
    EXPECT_EQ(f.txtMaxPerMin, "0");
    EXPECT_EQ(f.txtRptDir, "/tmp");
}

TEST_F(OptionsTest, MissingReportFolderIsCreatedOnYesAndRefusedOnNo)
{
    const std::string dir = (folder / "reports").string();
    // No must come before Yes: once Yes has created the folder, the question would not appear
    // again.
    for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        uitest::ScriptedPrompter boxes;
        boxes.answers = {answer};
        OptionsForm f = goodForm();
        f.chkHTMLRpt = true;
        f.txtRptDir = dir;
        int tab = -1;
        EXPECT_EQ(ValidateOptions(f, tab), answer == MsgAnswer::Yes);
        // One box in both rounds: after No the check fails without a further message, since the
        // question has already explained it.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Question);
        EXPECT_EQ(boxes.boxes[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(
            boxes.boxes[0].text,
            "The report directory " + dir +
                " does not exist!\r\nCreate it now?\r\n\r\n     You must select or create a report "
                "directory.\r\n     Answer 'Yes' to create the directory.\r\n     Answer 'No' to return to "
                "the 'Reports' tab to choose the reports directory.");
        // Looks at the disk as well, so a result of true without a folder would not pass.
        EXPECT_EQ(fs::is_directory(dir), answer == MsgAnswer::Yes);
    }
}

TEST_F(OptionsTest, EntryWindowChecksEachEntry)
{
    // The entries are in stored form, with the comma of the URL as %2C and, in the first, a Base64
    // password. A new URL has to be compared with the part before the first comma.
    const std::vector<std::string> existing = {"http://Example.test/a%2Cb/,me,cHc=", "http://localhost/x,,"};
    struct Case
    {
        const char* what;
        // hostPort selects the proxy host rules in place of the URL rules. allowCGI is a
        // permission for this one entry, chkCGI is the box in the dialog, and credentials says
        // whether the window has ID and password fields.
        bool hostPort, allowCGI, chkCGI, credentials;
        std::string url, id, password;
        // URL_CGI and HOST_COLON are not messages but marks: for them the loop below asks the
        // parser for the expected text, so its wording is not repeated here.
        std::string message;   // empty: accepted
        std::string entryText; // what EntryText holds when accepted
    };
    // 17 characters plus 250 make 267, which is over the limit of 255.
    const std::string longURL = "http://localhost/" + std::string(250, 'a');
    const Case cases[] = {
        {"nothing typed", false, false, false, true, "   ", "", "", "You have not entered anything!", ""},
        {"ID without password", false, false, false, true, "http://a.test/", "me", " ",
         "You must enter a password if you enter an ID", ""},
        {"password without ID", false, false, false, true, "http://a.test/", "", "pw",
         "You must enter an ID if you enter a Password", ""},
        {"comma in an ID", false, false, false, true, "http://a.test/", "a,b", "pw",
         "An ID cannot contain a comma", ""},
        {"neither ID nor password", false, true, false, true, " http://a.test/ ", "", "", "",
         "http://a.test/"},
        {"comma becomes %2C", false, false, false, true, "http://a.test/x,y", "", "", "",
         "http://a.test/x%2Cy"},
        {"duplicate by case and trailing slash with its comma", false, false, false, true,
         "HTTP://example.test/a,b", "", "", "You have already entered this one", ""},
        {"duplicate by an added slash", false, false, false, false, "http://localhost/x/", "", "",
         "You have already entered this one", ""},
        {"CGI start URL refused while CGI is off", false, false, false, true, "http://a.test/cgi-bin/x", "",
         "", "URL_CGI", ""},
        {"CGI skip URL accepted", false, true, false, false, "http://a.test/x?y=1", "", "", "",
         "http://a.test/x?y=1"},
        {"CGI start URL accepted with the dialog's box ticked", false, false, true, true, "http://a.test/x?y",
         "", "", "", "http://a.test/x?y"},
        {"too long to store", false, false, false, true, longURL, "", "",
         "The entry is too long to be stored (at most 255 characters)", ""},
        {"host:port beginning with a colon", true, false, false, false, ":8080", "", "", "HOST_COLON", ""},
        {"host:port accepted as typed", true, false, false, false, " proxy.invalid:8080 ", "", "", "",
         "proxy.invalid:8080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uitest::ScriptedPrompter boxes;
        EntryValues v;
        v.HostPortEntry = c.hostPort;
        v.AllowCGIEntry = c.allowCGI;
        v.chkCGI = c.chkCGI;
        v.withCredentials = c.credentials;
        // Only the address is handed over, so the list must live as long as the entry values use
        // it.
        v.EntryList = &existing;
        const bool closes = EntryWindowOK(v, c.url, c.id, c.password);
        if (c.message.empty()) {
            EXPECT_TRUE(closes);
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_EQ(v.EntryText, c.entryText);
            // An accepted entry uses up the permission, also in the rows that began with it set,
            // so it does not carry over to the next entry.
            EXPECT_FALSE(v.AllowCGIEntry);
            continue;
        }
        EXPECT_FALSE(closes);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Exclamation);
        if (c.message == "URL_CGI") {
            std::string parser;
            ValidateURL(c.url, parser, false);
            EXPECT_EQ(boxes.boxes[0].text, parser);
            EXPECT_EQ(v.AllowCGIEntry, c.allowCGI); // a second attempt meets the same rule
        } else if (c.message == "HOST_COLON") {
            // The parser gives the reason and the entry window puts its own first line before it,
            // unlike the URL case above, where the parser's text stands alone.
            ProxyHostEntry e;
            std::string parser;
            ParseProxyHost(":8080", e, parser);
            EXPECT_EQ(boxes.boxes[0].text, "The entry is invalid:\r\n" + parser);
        } else {
            EXPECT_EQ(boxes.boxes[0].text, c.message);
        }
    }
}

TEST_F(OptionsTest, ListEditingKeepsEntriesAndMasksPasswords)
{
    OptionsForm f;
    std::string seenPassword;
    bool seenNarrow = false;
    std::function<void(EntryValues&)> answer;
    // Takes the place of the entry window. It notes what the list code hands over before answer
    // changes it. answer is captured by reference, so giving it a new function changes what the
    // next run does.
    EntryWindowRunner run = [&](EntryValues& v, bool narrow) {
        seenNarrow = narrow;
        seenPassword = v.EntryPassword;
        answer(v);
    };
    answer = [](EntryValues& v) { ASSERT_TRUE(EntryWindowOK(v, "http://a.test/p,q", "me", " secret ")); };
    ListNew(f, OptionsList::StartURL, run);
    ASSERT_EQ(f.lstStartURL.size(), 1u);
    std::string b64;
    Base64Encode("secret", b64);
    // The typed " secret " was trimmed before encoding, and the comma in the URL became %2C so
    // that it cannot be taken for a field separator.
    EXPECT_EQ(f.lstStartURL[0], "http://a.test/p%2Cq,me," + b64);
    EXPECT_FALSE(seenNarrow);
    // The mask is for display; the list keeps the real entry.
    EXPECT_EQ(ListEntryText(f.lstStartURL[0], true), "http://a.test/p%2Cq,me,********");

    // The second entry makes the change of order after the edit below visible.
    answer = [](EntryValues& v) { ASSERT_TRUE(EntryWindowOK(v, "http://b.test/", "", "")); };
    ListNew(f, OptionsList::StartURL, run);
    // Edit hands the password back readable, and Cancel puts the entry last, unchanged.
    answer = [](EntryValues& v) {
        // The stored text keeps %2C; the helper turns it back into the comma that the user typed.
        EXPECT_EQ(EntryTextForBox(v.EntryText), "http://a.test/p,q");
        EXPECT_EQ(v.EntryID, "me");
        EntryWindowCancel(v);
    };
    // Edit takes the entry out of the list and adds it again at the end, so even a cancelled edit
    // moves it from index 0 to 1.
    ListEdit(f, OptionsList::StartURL, 0, run);
    EXPECT_EQ(seenPassword, "secret");
    EXPECT_EQ(f.lstStartURL, (std::vector<std::string>{"http://b.test/,,", "http://a.test/p%2Cq,me," + b64}));
    // New then Cancel changes nothing.
    answer = [](EntryValues& v) { EntryWindowCancel(v); };
    ListNew(f, OptionsList::SkipURL, run);
    // The skip list has no ID and password, so it asks for the narrow window; the start list above
    // did not.
    EXPECT_TRUE(seenNarrow);
    EXPECT_TRUE(f.lstSkipURL.empty());

    // Delete asks; the delete keys do not, and select the entry before.
    f.lstSkipURL = {"http://1.test/", "http://2.test/", "http://3.test/"};
    {
        uitest::ScriptedPrompter boxes;
        boxes.answers = {MsgAnswer::No};
        ListDelete(f, OptionsList::SkipURL, 1);
        EXPECT_EQ(f.lstSkipURL.size(), 3u);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "This will delete the selected URL.\r\nAre you sure?");
        // The answers are replaced but the recorded boxes stay, so the next question is the second
        // box. Its wording changes from URL to Host with the list.
        boxes.answers = {MsgAnswer::Yes};
        f.lstNoProxyHost = {"a:1"};
        ListDelete(f, OptionsList::NoProxyHost, 0);
        EXPECT_EQ(boxes.boxes[1].text, "This will delete the selected Host.\r\nAre you sure?");
        EXPECT_TRUE(f.lstNoProxyHost.empty());
    }
    // The return value is the row to select next. Deleting row 2 of three gives 1; deleting row 0
    // of the remaining two gives 0, where the following entry has moved up. That leaves the second
    // URL.
    EXPECT_EQ(ListDeleteKey(f, OptionsList::SkipURL, 2, '.'), 1);
    EXPECT_EQ(ListDeleteKey(f, OptionsList::SkipURL, 0, 4), 0);
    EXPECT_EQ(f.lstSkipURL, std::vector<std::string>{"http://2.test/"});
    // Another key deletes nothing and gives the same row back. The call after it removes the last
    // entry, and -1 then means that no row is left to select.
    EXPECT_EQ(ListDeleteKey(f, OptionsList::SkipURL, 0, 'x'), 0);
    EXPECT_EQ(ListDeleteKey(f, OptionsList::SkipURL, 0, '.'), -1);
    // In this list the full stop deletes nothing, so the entry must still be there.
    f.lstPWIDURL = {"http://a.test/,,"};
    ListDeleteKey(f, OptionsList::PWIDURL, 0, '.');
    EXPECT_EQ(f.lstPWIDURL.size(), 1u);
}

TEST_F(OptionsTest, TabDefaultsByTab)
{
    // The fields are moved away from their defaults first, so that a tab which resets nothing
    // would be noticed.
    OptionsForm f;
    f.optOnlyHome = true;
    f.optNormal = false;
    f.lstStartURL = {"x,,"};
    f.txtRetries = "9";
    f.chkUseProxy = true;
    f.txtProxyHost = "p";
    f.txtID = "id";
    f.lstNoProxyHost = {"h:1"};
    f.chkNoSpeedLimit = false;
    f.txtEmail = "a@b";
    f.chkHTMLRpt = true;
    f.chkFtp = true;
    f.optSrtError = true;
    f.optSrtPage = false;
    f.lstSkipURL = {"s"};
    // Goes through all six tabs, including the two that have no defaults, where the call must
    // change nothing.
    for (int tab = 0; tab < 6; ++tab)
        ApplyTabDefaults(f, tab);
    EXPECT_TRUE(f.optNormal);
    EXPECT_FALSE(f.optOnlyHome);
    // The URL lists are the user's own work and survive the defaults, unlike the no-proxy hosts,
    // which are cleared along with the proxy server.
    EXPECT_EQ(f.lstStartURL.size(), 1u);
    EXPECT_EQ(f.lstSkipURL.size(), 1u);
    EXPECT_EQ(f.txtRetries, "2");
    EXPECT_FALSE(f.chkUseProxy);
    EXPECT_EQ(f.txtProxyHost, "");
    // The proxy ID stays although the server and the box are reset. With the box off it is not
    // examined.
    EXPECT_EQ(f.txtID, "id");
    EXPECT_TRUE(f.lstNoProxyHost.empty());
    EXPECT_TRUE(f.chkNoSpeedLimit);
    // The box shows 12 even though the speed limit is off.
    EXPECT_EQ(f.txtMaxPerMin, "12");
    EXPECT_EQ(f.txtEmail, "");
    EXPECT_FALSE(f.chkHTMLRpt);
    EXPECT_FALSE(f.chkFtp);
    EXPECT_TRUE(f.optSrtPage);
    EXPECT_FALSE(f.optSrtError);
    // The reports folder is placed below the program's folder, which the fixture has pointed at
    // the test folder.
    EXPECT_EQ(f.txtRptDir, folder.string() + "/Reports");
    EXPECT_FALSE(TabHasDefaults(kTabSkipURLs));
    EXPECT_FALSE(TabHasDefaults(kTabIDPWURLs));
    // After the Netiquette defaults OK fails the e-mail rule.
    uitest::ScriptedPrompter boxes;
    int tab = 0;
    EXPECT_FALSE(ValidateOptions(f, tab));
    EXPECT_EQ(tab, kTabNetiquette);
}

TEST_F(OptionsTest, EveryOptionRoundTripsThroughTheTestDatabase)
{
    uitest::ScriptedPrompter boxes;
    program().databasePath = (folder / "round.mdb").string();
    testSettings().TestName = "round";
    ASSERT_TRUE(CreateDataBase());
    // Writes the settings and reads them back, so the form below is loaded from what a new
    // database holds.
    ASSERT_TRUE(PutINIDBData());
    ASSERT_TRUE(GetINIDBData());

    OptionsForm f;
    LoadScreensFromGlobals(f);
    EXPECT_TRUE(f.chkHTMLRpt); // a new database starts with HTML reports on
    f.lstStartURL = {"http://localhost/a%2Cb,me,c2VjcmV0", "http://localhost/2,,"};
    f.lstSkipURL = {"http://localhost/skip/"};
    f.lstPWIDURL = {"http://localhost/pw/,u,cHc="};
    // The option buttons are plain flags in the form. Nothing clears the old choice when another
    // is set, so both must be changed here, as with the sort and report choices further down.
    f.optNormal = false;
    f.optOnlyStart = true;
    f.chkSelectAbsolute = f.chkSelectRelative = f.chkEmptyValues = f.chkCGI = true;
    f.chkUseProxy = true;
    f.txtProxyHost = "127.0.0.1:3128";
    f.txtID = "pid";
    f.txtPassword = "ppw";
    f.lstNoProxyHost = {"localhost:80", "127.0.0.2"};
    f.txtWaitConnect = "7";
    f.txtWaitResponse = "8";
    f.txtRetries = "0";
    f.chkIgnoreRobottxt = true;
    f.txtEmail = "me@example.test";
    // The limit has to be on for the 5 to be kept; with "No speed limit" the save stores 0.
    f.chkNoSpeedLimit = false;
    f.txtMaxPerMin = "5";
    // With HTML reports off the folder set below is not looked for, so a path that need not exist
    // can make the round trip.
    f.chkHTMLRpt = false;
    f.chkPrintRpt = true;
    f.txtRptDir = "/somewhere/reports";
    f.chkMultiReports = false;
    f.optSrtPage = false;
    f.optSrtError = true;
    f.optSeparate = false;
    f.optTogether = true;
    f.chkFtp = f.chkGopher = f.chkMail = f.chkNews = f.chkNNTP = f.chkTelnet = f.chkWAIS = f.chkFile =
        f.chkProspero = f.chkJavascript = f.chkHTTPSURLs = f.chkSkipped = f.chkWarn = true;
    // Copied before the save, because OptionsOK empties the lists in f and there would be nothing
    // left to compare with.
    const OptionsForm typed = f;
    int tab = -1;
    ASSERT_TRUE(OptionsOK(f, tab));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(f.lstStartURL.empty()); // the save empties the lists
    EXPECT_EQ(runLists().ProxyEntry.IP, "127.0.0.1");
    EXPECT_EQ(runLists().ProxyEntry.Port, "3128");
    EXPECT_EQ(runLists().DontProxyList.size(), 2u);
    ASSERT_TRUE(CloseDataBase());

    // Wipes the settings in memory, so the values found below can only have come from the
    // database.
    testSettings() = TestSettings{};
    ASSERT_TRUE(OpenDataBase());
    ASSERT_TRUE(GetINIDBData());
    OptionsForm back;
    LoadScreensFromGlobals(back);
    EXPECT_EQ(back.lstStartURL, typed.lstStartURL);
    EXPECT_EQ(back.lstSkipURL, typed.lstSkipURL);
    EXPECT_EQ(back.lstPWIDURL, typed.lstPWIDURL);
    EXPECT_EQ(back.lstNoProxyHost, typed.lstNoProxyHost);
    EXPECT_TRUE(back.optOnlyStart);
    EXPECT_FALSE(back.optNormal);
    EXPECT_EQ(back.txtProxyHost, typed.txtProxyHost);
    EXPECT_EQ(back.txtID, "pid");
    EXPECT_EQ(back.txtPassword, "ppw");
    EXPECT_EQ(back.txtWaitConnect, "7");
    EXPECT_EQ(back.txtWaitResponse, "8");
    EXPECT_EQ(back.txtRetries, "0");
    EXPECT_EQ(back.txtMaxPerMin, "5");
    EXPECT_EQ(back.txtEmail, typed.txtEmail);
    EXPECT_EQ(back.txtRptDir, typed.txtRptDir);
    // Pointers to members let one loop compare the flags. A new flag in the form is not covered
    // until it is added here.
    const bool OptionsForm::*flags[] = {&OptionsForm::chkSelectAbsolute,
                                        &OptionsForm::chkSelectRelative,
                                        &OptionsForm::chkEmptyValues,
                                        &OptionsForm::chkCGI,
                                        &OptionsForm::chkUseProxy,
                                        &OptionsForm::chkIgnoreRobottxt,
                                        &OptionsForm::chkNoEmail,
                                        &OptionsForm::chkNoSpeedLimit,
                                        &OptionsForm::chkHTMLRpt,
                                        &OptionsForm::chkPrintRpt,
                                        &OptionsForm::chkMultiReports,
                                        &OptionsForm::optSrtPage,
                                        &OptionsForm::optSrtProblem,
                                        &OptionsForm::optSrtError,
                                        &OptionsForm::optSeparate,
                                        &OptionsForm::optTogether,
                                        &OptionsForm::chkFtp,
                                        &OptionsForm::chkGopher,
                                        &OptionsForm::chkMail,
                                        &OptionsForm::chkNews,
                                        &OptionsForm::chkNNTP,
                                        &OptionsForm::chkTelnet,
                                        &OptionsForm::chkWAIS,
                                        &OptionsForm::chkFile,
                                        &OptionsForm::chkProspero,
                                        &OptionsForm::chkJavascript,
                                        &OptionsForm::chkHTTPSURLs,
                                        &OptionsForm::chkSkipped,
                                        &OptionsForm::chkWarn};
    for (auto flag : flags)
        EXPECT_EQ(back.*flag, typed.*flag);

    // Unticked proxy and no speed limit store their fields empty and 0.
    back.chkUseProxy = false;
    // The form still holds the proxy server, the password, two no-proxy hosts and a limit of 5, so
    // the empty values below are the work of the save.
    back.chkNoSpeedLimit = true;
    ASSERT_TRUE(OptionsOK(back, tab));
    // Closed and opened again so that the values are read from the file.
    ASSERT_TRUE(CloseDataBase());
    ASSERT_TRUE(OpenDataBase());
    ASSERT_TRUE(GetINIDBData());
    EXPECT_EQ(testSettings().ProxyServer, "");
    EXPECT_EQ(testSettings().ProxyPassword, "");
    EXPECT_TRUE(testSettings().DontProxy.empty());
    EXPECT_EQ(testSettings().MaxPerMin, 0);
}

TEST_F(OptionsTest, EmptyStartListAsksAndNoKeepsTheDialogOpen)
{
    uitest::ScriptedPrompter boxes;
    program().databasePath = (folder / "empty.mdb").string();
    ASSERT_TRUE(CreateDataBase());
    OptionsForm f = goodForm();
    // Otherwise the form is good, so the question about the empty list is the one box to expect.
    f.lstStartURL.clear();
    boxes.answers = {MsgAnswer::No};
    int tab = -1;
    // No makes OptionsOK return false, which keeps the dialog open. The same form can then be
    // saved with Yes.
    EXPECT_FALSE(OptionsOK(f, tab));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "You have not entered any Starting URLs to test.\r\nAre you sure you are finished?");
    boxes.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(OptionsOK(f, tab));
    EXPECT_TRUE(testSettings().URLTest.empty());
    // Saving leaves the test database open, unlike Cancel in the dialog test below.
    EXPECT_TRUE(program().databaseOpen);
}

TEST_F(OptionsTest, DialogShowsTheFormAndFailedChecksBringTheirTab)
{
    uitest::ScriptedPrompter boxes;
    program().databasePath = (folder / "dialog.mdb").string();
    testSettings().TestName = "Site A";
    // In stored form, with "secret" in Base64; the list box must show stars in its place.
    testSettings().URLTest = {"http://localhost/,me,c2VjcmV0"};
    ASSERT_TRUE(CreateDataBase());
    OptionsDialog dlg;
    dlg.LoadScreensFromGlobals();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Tessaron Link Test - Setup of Site A"));
    auto* list = dlg.findChild<QListWidget*>("lstStartURL");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("http://localhost/,me,********"));
    // Proxy controls follow their box.
    auto* proxy = dlg.findChild<QCheckBox*>("chkUseProxy");
    EXPECT_FALSE(dlg.findChild<QLineEdit*>("txtProxyHost")->isEnabled());
    // setChecked sends no clicked signal, so the proxy fields have to follow the state of the box
    // and not the click.
    proxy->setChecked(true);
    EXPECT_TRUE(dlg.findChild<QLineEdit*>("txtProxyHost")->isEnabled());
    // Disabled because "No speed limit" is ticked.
    EXPECT_FALSE(dlg.findChild<QLineEdit*>("txtMaxPerMin")->isEnabled());
    // Tab Defaults is disabled on the two list-only tabs.
    dlg.tabOptions()->setCurrentIndex(kTabSkipURLs);
    EXPECT_FALSE(dlg.findChild<QPushButton*>("cmdTabDefaults")->isEnabled());
    dlg.tabOptions()->setCurrentIndex(kTabReports);
    EXPECT_TRUE(dlg.findChild<QPushButton*>("cmdTabDefaults")->isEnabled());
    // A failed check brings its tab to the front; the dialog stays.
    dlg.cmdOK_Click();
    EXPECT_EQ(dlg.tabOptions()->currentIndex(), kTabTestOptions);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    proxy->setChecked(false);
    // With the proxy off the next check to fail is the e-mail address, which is still empty.
    dlg.cmdOK_Click();
    EXPECT_EQ(dlg.tabOptions()->currentIndex(), kTabNetiquette);
    // "Remain anonymous" reaches the settings at its click.
    dlg.findChild<QCheckBox*>("chkNoEmail")->click();
    EXPECT_TRUE(testSettings().NoEMail);
    // The skip list's full stop deletes without a question.
    dlg.form().lstSkipURL = {"http://x.test/"};
    // Stands in for the entry window and accepts one URL, so no modal window opens in the test.
    EntryWindowRunner runner = [](EntryValues& v, bool) { EntryWindowOK(v, "http://y.test/", "", ""); };
    dlg.setEntryWindowRunner(runner);
    dlg.findChild<QPushButton*>("cmdNew2")->click();
    auto* skip = dlg.findChild<QListWidget*>("lstSkipURL");
    // The entry put straight into the form is shown too, so adding one fills the list box again
    // from the form.
    ASSERT_EQ(skip->count(), 2);
    // The key acts on the current row, so one has to be selected first.
    skip->setCurrentRow(0);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    QCoreApplication::sendEvent(skip, &dot);
    ASSERT_EQ(skip->count(), 1);
    EXPECT_EQ(skip->item(0)->text(), QStringLiteral("http://y.test/"));
    // Esc does nothing; Cancel closes the test database.
    dlg.reject();
    EXPECT_TRUE(program().databaseOpen);
    dlg.cmdCancel_Click();
    EXPECT_FALSE(program().databaseOpen);
}

} // namespace
