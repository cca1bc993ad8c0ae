#pragma once
// The options of one test as the options dialog edits them, without a widget: loading the controls
// from the test settings, each tab's defaults, the checks before saving, saving back, the list
// editing with its entry window, and the entry window's own check. The dialog (OptionsDialog.h)
// only copies its controls to and from an OptionsForm and calls these; an automatic start runs the
// OK sequence on a form that no window ever shows.
//
// Guarantees:
//   - Every message goes through linktest::prompter(), titled with the program title.
//   - Values that would hang a run are refused: wait times below 1, numbers over the 16-bit range,
//     and list entries that would not fit the store's 255 characters (so a save never fails on a
//     length). IDs holding a comma are refused, since the entry text uses commas as separators.
//   - Passwords: the lists keep an entry's password in Base64 for saving, and listText() masks it
//     for display; EntryValues::EntryPassword is cleared by the callers once used.
//
//   linktest::OptionsForm form;
//   linktest::LoadScreensFromGlobals(form);       // from testSettings()
//   form.txtRetries = "3";
//   int tab = 0;
//   if (linktest::OptionsOK(form, tab)) { ... }   // checked, saved in the test database
#include <functional>
#include <string>
#include <vector>

namespace linktest {

// The tabs of the options dialog, in their order.
enum OptionsTab {
    kTabStartURLs = 0,
    kTabSkipURLs,
    kTabIDPWURLs,
    kTabTestOptions,
    kTabNetiquette,
    kTabReports
};

struct OptionsForm
{
    // The four lists, entries as stored: "URL,ID,Base64(password)" for start and ID/PW URLs, the URL
    // for skip URLs (commas as "%2C" in URLs), "host:port" for the no-proxy hosts.
    std::vector<std::string> lstStartURL, lstSkipURL, lstPWIDURL, lstNoProxyHost;
    bool optNormal = true, optOnlyHome = false, optOnlyStart = false;

    bool chkSelectAbsolute = false, chkSelectRelative = false, chkEmptyValues = false;
    bool chkUseProxy = false;
    std::string txtProxyHost, txtID, txtPassword; // the proxy password readable, as typed
    std::string txtWaitConnect = "30", txtWaitResponse = "30", txtRetries = "2";
    bool chkCGI = false;

    bool chkIgnoreRobottxt = false;
    std::string txtEmail;
    bool chkNoEmail = false;
    bool chkNoSpeedLimit = true;
    std::string txtMaxPerMin = "12";

    bool chkHTMLRpt = false, chkPrintRpt = false;
    std::string txtRptDir;
    bool chkMultiReports = true;
    bool optSrtPage = true, optSrtProblem = false, optSrtError = false;
    bool optSeparate = true, optTogether = false;
    bool chkFtp = false, chkGopher = false, chkMail = false, chkNews = false, chkNNTP = false,
         chkTelnet = false, chkWAIS = false, chkFile = false, chkProspero = false, chkJavascript = false,
         chkHTTPSURLs = false;
    bool chkSkipped = false, chkWarn = false;
};

// Fills every control from testSettings().
void LoadScreensFromGlobals(OptionsForm& form);
// Copies every control into testSettings() and the run lists' proxy entries; empties the four lists.
void SaveScreensToGlobals(OptionsForm& form);
// What "Tab Defaults" puts into the controls of `tab` (nothing on the two list-only tabs).
void ApplyTabDefaults(OptionsForm& form, int tab);
// Whether "Tab Defaults" is enabled on `tab`.
bool TabHasDefaults(int tab);

// The checks before saving; on the first failure its box is shown, `failedTab` names the tab to bring
// to the front, and the result is false. May rewrite txtMaxPerMin and txtRptDir (trimmed; "0").
bool ValidateOptions(OptionsForm& form, int& failedTab);

// OK: validate, ask about an empty start list, save into the settings and the test database (closed
// again when that fails). False leaves the dialog open; true unloads it. `failedTab` as above (-1
// when no check failed).
bool OptionsOK(OptionsForm& form, int& failedTab);
// Cancel: closes the test database; nothing is saved.
void OptionsCancel();

// The proxy host box losing the focus: false after "Check the Proxy Host Entry" with the parser's
// message (the box keeps the focus then). An empty box passes.
bool CheckProxyHostEntry(const std::string& text);

// ---- The entry window and its lists ----

// The values the options dialog and its entry window exchange.
struct EntryValues
{
    std::string EntryText; // URL (commas as "%2C") or host:port; empty after Cancel
    std::string EntryID;
    std::string EntryPassword; // readable; callers clear it after use
    bool HostPortEntry = false;
    bool AllowCGIEntry = false;
    const std::vector<std::string>* EntryList = nullptr;
    // The state of the dialog's "Test CGI URLs" box, which decides for URLs unless AllowCGIEntry.
    bool chkCGI = false;
    // Which list the entry goes to: the start and ID/PW lists keep an ID and password with the URL.
    bool withCredentials = false;
};

// True when the entry may join `list`; false after its box.
bool URLEntryTest(const std::string& rsURL, const std::string& rsID, const std::string& rsPassword,
                  const std::vector<std::string>& list, bool allowCGI, bool chkCGI);

// The entry window's OK with the three boxes' texts: true when the window closes (values filled:
// EntryText with commas as "%2C", AllowCGIEntry cleared), false after its box (the window stays).
bool EntryWindowOK(EntryValues& values, const std::string& url, const std::string& id,
                   const std::string& password);
// The entry window's Cancel.
void EntryWindowCancel(EntryValues& values);
// The URL box's text for EntryText: "%2C" (exactly) back to ",".
std::string EntryTextForBox(const std::string& entryText);

// One list entry as stored from the entry window's values.
std::string BuildListEntry(const EntryValues& values);
// The text a list shows for a stored entry: a password is masked.
std::string ListEntryText(const std::string& entry, bool withCredentials);

enum class OptionsList { StartURL, SkipURL, PWIDURL, NoProxyHost };
std::vector<std::string>& listOf(OptionsForm& form, OptionsList list);

// Shows the entry window modally with `values`; `narrow` shows the URL box alone.
using EntryWindowRunner = std::function<void(EntryValues& values, bool narrow)>;

// New, Edit and Delete of a list, as the dialog's buttons and double-click run them. Edit and New
// leave the entry last in the list. Delete asks first; DeleteKey (".", Ctrl+D) does not, and gives
// the entry to select afterwards (-1 when none).
void ListNew(OptionsForm& form, OptionsList list, const EntryWindowRunner& run);
void ListEdit(OptionsForm& form, OptionsList list, int selected, const EntryWindowRunner& run);
void ListDelete(OptionsForm& form, OptionsList list, int selected);
int ListDeleteKey(OptionsForm& form, OptionsList list, int selected, int characterCode);

} // namespace linktest
