#include "linktest/engine/PageStore.h"

#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"

namespace linktest {

namespace {

// Back to where the page began: its rows rolled back (a failed routine may have closed the database
// already; the transaction level is dropped all the same), the counters as they were, the URL cache
// emptied, since it may name a row that is gone.
void undoPage(dao::Workspace& ws, int level, const RunCounters& counted)
{
    while (ws.transactionLevel() > level) {
        try {
            ws.rollback();
        } catch (const dao::DaoError&) {
            break;
        }
    }
    runCounters() = counted;
    longURLCache().clear();
}

} // namespace

bool PageStore::addLink(const FoundLink& link)
{
    // A fresh row per link: NewSiteEntry fills in the row it finds or makes.
    SiteEntry row;
    row.RecNumber = 0;
    row.PageURL = link.PageURL;
    row.PageTitle = link.PageTitle;
    row.ReferenceType = link.ReferenceType;
    row.ReferenceURL = link.ReferenceURL;
    row.FullRefURL = link.FullRefURL;
    row.FromBase = false;
    row.RefCount = 0;
    row.Tested = false;
    row.DoTest = false;
    return NewSiteEntry(row);
}

bool PageStore::addPageProblem(const PageProblem& problem)
{
    std::string pageURL = problem.PageURL;
    return InsertIntoMiscErr(pageURL, problem.PageTitle, problem.ReferenceType, problem.ReferenceURL,
                             problem.ResultCode, problem.ResultType, problem.ResultMessage);
}

bool PageStore::addNameAnchor(const NameAnchor& anchor)
{
    UniqueURLRecord row = m_page;
    row.URL = anchor.URL;
    row.Name = anchor.Name;
    // The lookup goes through a copy: a found row would otherwise overwrite the page's result with the
    // anchor row's own (often "not yet tested", from the link that named it), and the anchor would
    // never take the page's result over.
    UniqueURLRecord existing = row;
    if (!RetrieveUniqueURL(existing))
        return false;
    row.URL = existing.URL; // as the store normalised it
    if (existing.ResultType != 0)
        return UpdateUniqueURL(row);
    return InsertIntoUniqueURL(row);
}

PageRecord PageRecordOf(const UniqueURLRecord& page)
{
    PageRecord record;
    record.URL = page.URL;
    record.parts.Service = page.Service;
    record.parts.Host = page.Host;
    record.parts.IP = page.IP;
    record.parts.Port = page.Port;
    record.parts.Path = page.Path.empty() ? std::string("/") : page.Path;
    record.parts.File = page.File;
    return record;
}

PageParserSettings CurrentPageParserSettings()
{
    const TestSettings& s = testSettings();
    PageParserSettings settings;
    settings.doCGI = s.DoCGI;
    settings.selectAbsolute = s.SelectAbsolute;
    settings.selectRelative = s.SelectRelative;
    settings.emptyValues = s.EmptyValues;
    return settings;
}

bool ParsePageIntoTest(bool parse, SiteEntry& entry, UniqueURLRecord& page, ParseFile& parseFile,
                       PageProgress* progress)
{
    (void)entry;
    // One transaction per page: a page's hundreds of rows cost one commit instead of one each, which
    // is most of the time a page takes, and a page whose parse fails leaves no half of its rows.
    dao::Workspace& ws = workspace();
    const int level = ws.transactionLevel();
    const RunCounters counted = runCounters();
    try {
        ws.beginTrans();
    } catch (const dao::DaoError& e) {
        return reportDatabaseFailure("ParseDocument", "starting the page's transaction",
                                     {"Page URL: " + MaskURLCredentials(page.URL)}, e);
    }
    bool ok = false;
    {
        PageStore store(page);
        const PageRecord record = PageRecordOf(page);
        PageParser parser(parseFile, store, CurrentPageParserSettings(), progress);
        ok = parse ? parser.ParseDocument(record) : parser.CollectNameAnchors(record);
    }
    if (ok) {
        try {
            ws.commitTrans();
            return true;
        } catch (const dao::DaoError& e) {
            undoPage(ws, level, counted);
            return reportDatabaseFailure("ParseDocument", "storing the page's links",
                                         {"Page URL: " + MaskURLCredentials(page.URL)}, e);
        }
    }
    undoPage(ws, level, counted);
    return false;
}

} // namespace linktest
