#pragma once
// The HTML report set: every HTML report of the link-test program is a numbered set of pages in a
// report folder ("index" + NN + ".htm" and, for result reports, "all", "good", "skip", "broke", "cant"
// and "warn" + NN + ".htm"), beside the seven picture files the pages use and the folder's entry page
// "index.htm" (a redirect to the only set, or the master index of all sets). Marker comments in each
// page head ("<!-- **Tessaron** - Test Title: ... -->" and the like) let the master index and the
// report manager learn, long after, which test a set belongs to, when it was prepared and how it
// was grouped.
//
// A set is made in three steps: PrepareReportFiles fixes the set number and the file names (values of
// currentReportSet()), the writers write their pages (WriteReportPageHead, their body, the footer),
// FinalizeReportIndex makes index.htm fit the sets that now stand in the folder.
//
// What the folder keeps: the program deletes and overwrites only files it made itself, known by name
// (a set page, index.htm, its own temporaries "~tessaron-*.tmp") and by its marker lines. A folder
// holding a page of such a name that the program did not write (a web site's own index.htm) gets no
// report: PrepareReportFiles says so and stops. Listings match names ignoring case and run in name
// order ignoring case. index01.htm is rewritten through a temporary file made exclusively in the
// folder, then renamed over it.
//
// Failures show the routine's critical box (program title) and give false; files already written stay.
//
//   linktest::reportRunOptions().choices.reportFolder = "/home/me/Reports";
//   linktest::reportRunOptions().choices.multipleSets = true;
//   if (!linktest::PrepareReportFiles()) return;      // cancelled, or after its box
//   linktest::ReportPage page;
//   if (!linktest::WriteReportPageHead("Page Size Analysis", linktest::currentReportSet().indexPath, page))
//       return;
//   page << "...body..." << linktest::currentReportSet().footer << "</body></html>";
//   page.close();
//   linktest::FinalizeReportIndex();
#include "linktest/reports/ReportText.h"

#include <string>
#include <vector>

namespace linktest {

// The maker's site in the banner of every page.
inline constexpr const char* kMakerWebSite = "http://www.quendal.example/";

// The seven picture files, in the order they are copied.
inline constexpr const char* kReportPictures[] = {
    "backgrnd.jpg", "broke.gif", "folder.gif", "htmlpage.gif", "images.gif", "skipped.gif", "question.gif"};

// The kinds of page a set has, in file order.
enum class SetPage { Index, All, Good, Skip, Broke, Cant, Warn };
inline constexpr int kSetPageCount = 7;

struct HtmlReportSet
{
    std::string number; // "01" .. "99", "100" ...
    std::string folder;
    std::string paths[kSetPageCount]; // folder + "/" + name
    std::string names[kSetPageCount];
    std::string navigationPrefix; // "<a href=\"index.htm\">[Index]</a> " when the set joins others
    std::string preparedTime;
    std::string footer; // "<p align=right><font size=-1><b>Prepared: </b>" + prepared + "</font></p>"
    bool severalSets = false;

    const std::string& path(SetPage p) const { return paths[static_cast<int>(p)]; }
    const std::string& name(SetPage p) const { return names[static_cast<int>(p)]; }
    const std::string& indexPath() const { return path(SetPage::Index); }
};
HtmlReportSet& currentReportSet();

// One set of a folder: its index page's file name (lower case) and what its markers say.
struct ReportSetEntry
{
    std::string testTitle;
    std::string prepared;
    std::string info;
    std::string indexFile;
};
std::vector<ReportSetEntry>& reportSetTable();

// "01" for 1 ... "09", "10", "100".
std::string ReportSetNumber(int n);
// The page name of a kind for a set number: ("broke", "07") -> "broke07.htm".
std::string SetPageName(SetPage page, const std::string& number);

// True when `path` is a page this program wrote: a regular file with a marker line near its top.
bool IsOwnReportPage(const std::string& path);

bool PrepareReportFiles();
bool WriteReportPageHead(const std::string& pageTitle, const std::string& path, ReportPage& page);
bool FinalizeReportIndex();
bool LinkFirstSetToIndex(const std::string& folder);
// Never fails: a missing or unreadable folder gives an empty table.
void ListReportSets(const std::string& folder);
bool ReadReportSetInfo(const std::string& folder);
bool WriteMasterIndex(const std::string& folder);
// Deletes the seven pages of the set whose index page is `indexFile` ("index03.htm"), each only
// when it is the program's own; a missing page is no error. Errors are ignored.
void DeleteReportSetFiles(const std::string& folder, const std::string& indexFile);

} // namespace linktest
