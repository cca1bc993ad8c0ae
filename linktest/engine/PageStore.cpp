#include "linktest/engine/PageStore.h"

#include "linktest/testdb/TestSettings.h"

namespace linktest {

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
    PageStore store(page);
    const PageRecord record = PageRecordOf(page);
    PageParser parser(parseFile, store, CurrentPageParserSettings(), progress);
    return parse ? parser.ParseDocument(record) : parser.CollectNameAnchors(record);
}

} // namespace linktest
