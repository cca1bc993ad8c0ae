/*
 * Keeps the URL texts of a test in the LongURL table, one row per text, and the links between
 * pages in SiteTable, whose rows hold the numbers of the page and target texts instead of the
 * texts. A text is normalised, cut to the column widths, looked up in the connection's cache and
 * then in the table, and added when no row matches. Link entries go through that step for page and
 * target before their own row is written. GetNextURLToTest goes the other way, from a queued row's
 * numbers back to texts. The cache, the queue cursor, the run counters and the open table
 * recordsets are shared by these routines, and database errors end in a message box and a false
 * result.
 */
#include "linktest/testdb/UrlStore.h"

#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/LookupIndexes.h"
#include "linktest/testdb/RecordFailure.h"
#include "linktest/testdb/Records.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"

#include <string>
#include <vector>

namespace linktest {

using detail::errorCodeLine;
using detail::errorMessageLine;
using detail::failWithBox;

namespace {

// The visible text index files made by earlier versions built on first use; it serves as well.
constexpr const char* kOldTextIndex = "URLTextIndex";

// Text lookups select by the first URL part, and NewSiteEntry by page and target: without their
// indexes each is a scan of the whole store per link. New tables are built with them; an older
// file, or a table a set-up rebuilt without them, gets them the first time a text is looked up
// (the flag goes with the cache, which every change of table or connection clears).
void ensureTextIndex()
{
    LongURLCache& cache = longURLCache();
    if (cache.textIndexChecked)
        return;
    EnsureLookupIndexes(database());
    // Set after the call has returned, so an error while building an index leaves the flag clear
    // and the next lookup tries again.
    cache.textIndexChecked = true;
}

std::string lowerAscii(std::string_view s)
{
    return AsciiLower(s);
}

std::string joinParts(const URLParts& parts)
{
    std::string s;
    for (const auto& p : parts)
        s += p;
    return s;
}

// Needs `rs` on a current row. The parts join without separators, and the name brings its own "#",
// so the result is the text as textToNumber stored it. The 5 here has to agree with kURLParts, the
// count used when the parts are written.
std::string storedText(const dao::Recordset& rs)
{
    std::string s;
    for (int i = 1; i <= 5; ++i)
        s += rs.field("URLPart" + std::to_string(i)).toText();
    return s + rs.field("URLName").toText();
}

// The base and name the store keeps for a normalised text, each cut to fit; `cut` tells.
void storedForm(std::string_view text, URLParts& parts, std::string& name, bool& cut)
{
    std::string base;
    SplitFragment(text, base, name);
    // This plain assignment has to stand before the name test, which can only turn `cut` on. The
    // other way round, a base that fits would wipe out the note that the name was cut.
    cut = !SplitURL(base, parts);
    // The leading "#" counts towards the limit, since SplitFragment returns it as part of the
    // name.
    if (CharacterCount(name) > kMaxStoredNameLength) {
        name = std::string(FirstCharacters(name, kMaxStoredNameLength));
        cut = true;
    }
}

// The lines are shown in a message box, so the URL goes in with its password masked.
std::vector<std::string> longURLContext(long number, const std::string& url)
{
    return {"Record Number Parameter: " + std::to_string(number),
            "URL Parameter: " + MaskURLCredentials(url)};
}

// Tries the last page's entry, then the map of known texts, then the table, and adds a row when
// all three miss. `url` comes back normalised, and cut if it was too long, so that the caller
// holds the same text the store would return for the number. Database errors are not handled here:
// they reach the catch in UpdateLongURLTable.
bool textToNumber(std::string& url, long& number, bool* cutOut)
{
    if (!TrimBlanks(url).empty())
        url = NormalizeURLCase(url);
    LongURLCache& cache = longURLCache();
    // A rollback can undo rows whose numbers are still cached, so this check has to come before a
    // cached number is used.
    cache.forgetIfRolledBack(database().rollbackCount());
    // Number 0 marks the entry as unset. Its text is the stored form pageNumber saved, already cut
    // to fit, hence `cut` is false. The URLUsed mark was set when the number was first obtained,
    // so the table need not be touched.
    if (cache.number != 0 && cache.text == url) {
        number = cache.number;
        if (cutOut)
            *cutOut = false;
        return true;
    }
    if (const auto known = cache.texts.find(url); known != cache.texts.end()) {
        number = known->second.number;
        if (cutOut)
            *cutOut = known->second.cut;
        // The key is the text as it was asked for. If that was too long, the caller must still get
        // the shorter stored form.
        if (known->second.cut)
            url = known->second.stored;
        return true;
    }
    // `url` may be replaced by its cut form below. The cache key must stay the longer text, or the
    // next request for it would miss and search the table again.
    const std::string given = url;
    const auto remember = [&](long n, bool cut) {
        // The map is emptied as a whole when full, which bounds its memory. Dropped texts are
        // simply found in the table again.
        if (cache.texts.size() >= LongURLCache::kMaxTexts)
            cache.texts.clear();
        // `url` is captured by reference, so this sees the cut form assigned further down. An
        // uncut text equals its key, and the stored form is then left empty.
        cache.texts[given] = LongURLCache::Known{n, cut ? url : std::string(), cut};
    };

    URLParts parts;
    std::string name;
    bool cut = false;
    storedForm(url, parts, name, cut);
    if (cut)
        url = joinParts(parts) + name;
    if (cutOut)
        *cutOut = cut;

    ensureTextIndex();
    // The selection only narrows: JETTEXT's "=" (case and trailing blanks aside) holds every row
    // that is exactly equal, and uses the index; the exact comparison below decides.
    std::string sql = "select * from LongURL where [URLPart1] = ?";
    std::vector<dao::Value> params{dao::Value(parts[0])};
    // A first part shorter than kURLPartLength holds the whole base, so the other parts are empty
    // and need no condition. With an empty name too, the selection rests on URLPart1 alone, and
    // the comparison in the loop drops rows that carry a name.
    if (CharacterCount(parts[0]) < kURLPartLength) {
        if (!name.empty()) {
            sql += " and [URLName] = ?";
            params.emplace_back(name);
        }
    } else {
        // Columns count from 1 and the array from 0: index 1 is URLPart2. Values are appended in
        // the same order as the "?" marks, which the query relies on.
        for (size_t i = 1; i < kURLParts; ++i) {
            sql += " and [URLPart" + std::to_string(i + 1) + "] = ?";
            params.emplace_back(parts[i]);
        }
        sql += " and [URLName] = ?";
        params.emplace_back(name);
    }
    dao::Recordset candidates = database().openRecordset(sql, dao::RecordsetType::Dynaset, params);
    for (; !candidates.eof(); candidates.moveNext()) {
        // The comparison is by bytes, so texts that differ in the case of the path, such as "/A"
        // and "/a", keep separate rows although the selection returns both.
        bool same = candidates.field("URLName").toText() == name;
        for (size_t i = 0; same && i < kURLParts; ++i)
            same = candidates.field("URLPart" + std::to_string(i + 1)).toText() == parts[i];
        if (!same)
            continue;
        number = static_cast<long>(candidates.field("LongNumber").toLong());
        // Found again means used again: the final clean-up must not take a text this run refers to.
        if (!candidates.field("URLUsed").toBool()) {
            candidates.edit();
            candidates.setField("URLUsed", true);
            candidates.update();
        }
        candidates.close();
        remember(number, cut);
        return true;
    }
    candidates.close();

    dao::Recordset& table = runTables().LongURL;
    table.addNew();
    for (size_t i = 0; i < kURLParts; ++i)
        table.setField("URLPart" + std::to_string(i + 1), parts[i]);
    table.setField("URLName", name);
    table.setField("URLUsed", true);
    table.update();
    // The number is assigned by the database, so it is read after the update and before another
    // row is added to this shared recordset.
    number = static_cast<long>(table.lastAutoNumber().toLong());
    remember(number, cut);
    return true;
}

} // namespace

// Other tables get an empty list. The page column stands first in the SiteTable index so that it
// also serves mayHaveSiteRow, which selects by page alone.
std::vector<dao::Index> LookupIndexesFor(std::string_view table)
{
    if (dao::sameName(table, "LongURL"))
        return {dao::Index("~URLTextByPart1", {"URLPart1"})};
    if (dao::sameName(table, "SiteTable"))
        return {dao::Index("~LinkByPageTarget", {"PageURLLink", "FullRefURLLink"})};
    return {};
}

// Values must be given in the order page, reference text, target, type. The reference text is a
// pattern for "like", so it goes through WildcardSpecialChars first.
std::string_view SameLinkQuery()
{
    // The two numbers compare with "=" so that the page-and-target index serves the search; the
    // texts then only filter the few rows of that page and target.
    return "select * from SiteTable where [PageURLLink] = ? and [ReferenceURL] like ? and [FullRefURLLink] = "
           "? "
           "and [ReferenceType] = ?";
}

void EnsureLookupIndexes(dao::Database& db)
{
    for (const char* table : {"LongURL", "SiteTable"}) {
        if (!db.hasTable(table))
            continue;
        // An existing old text index spares LongURL a second one; the loop still goes on to
        // SiteTable.
        if (dao::sameName(table, "LongURL") && db.tableDef(table).findIndex(kOldTextIndex))
            continue;
        for (const dao::Index& ix : LookupIndexesFor(table))
            db.ensureLookupIndex(table, ix);
    }
}

// Works in two directions, chosen by `number` on entry. With -1 the text is looked up or added and
// `number` is filled; with another value the row of that number is read and `url` is overwritten
// with its text. A number without a row is a failure.
bool UpdateLongURLTable(std::string& url, long& number, bool* cut)
{
    try {
        if (number == -1)
            return textToNumber(url, number, cut);
        if (cut)
            *cut = false;
        dao::Recordset& table = runTables().LongURL;
        // A seek runs on the recordset's current index, and this recordset is shared, so the index
        // is named before the seek.
        table.setIndex("LongNumberIndex");
        table.seek("=", {dao::Value(number)});
        if (table.noMatch()) {
            std::vector<std::string> lines{
                "UpdateLongURLTable:", "Logic error updating an item in the Long URL Table",
                "No record was found for a Record Number used as a parameter"};
            for (auto& l : longURLContext(number, url))
                lines.push_back(l);
            return failWithBox(lines);
        }
        url = storedText(table);
        // Reading a text by its number counts as use too, so the row gets the same mark as one
        // found by text. The test saves a write when the mark is already set.
        if (!table.field("URLUsed").toBool()) {
            table.edit();
            table.setField("URLUsed", true);
            table.update();
        }
        return true;
    } catch (const dao::DaoError& e) {
        std::vector<std::string> lines{"UpdateLongURLTable:",
                                       "An error occurred while updating an item in the Long URL Table"};
        for (auto& l : longURLContext(number, url))
            lines.push_back(l);
        lines.push_back(errorCodeLine(e.number));
        lines.push_back(errorMessageLine(e.description));
        return failWithBox(lines, &runTables().SiteTable);
    }
}

namespace {

// The page URL's number, through the one-entry cache of the last page, which it then holds.
bool pageNumber(std::string& pageURL, long& number)
{
    // -1 asks for the lookup by text, whatever the caller's variable held.
    number = -1;
    if (!UpdateLongURLTable(pageURL, number))
        return false;
    // By now `pageURL` is the stored text. Further links of the same page that pass this text are
    // answered by the first test in textToNumber.
    longURLCache().text = pageURL;
    longURLCache().number = number;
    return true;
}

std::vector<std::string> siteEntryLines(const SiteEntry& e)
{
    return {"PageURL: " + MaskURLCredentials(e.PageURL) + " Title: " + e.PageTitle,
            "Reference Type: " + e.ReferenceType + " Reference URL: " + MaskURLCredentials(e.ReferenceURL)};
}

// Must run between addNew or edit and update. The widths 253 and 40 have to match those
// NewSiteEntry searches with, or a shortened text would not be found again. RecNumber is not
// written; updateSiteRow uses it to find the row.
void writeSiteColumns(dao::Recordset& rs, const SiteEntry& e, long page, long target)
{
    rs.setField("PageURLLink", page);
    rs.setField("PageTitle", ShortenText(e.PageTitle, 253));
    rs.setField("ReferenceType", ShortenText(e.ReferenceType, 40));
    rs.setField("ReferenceURL", ShortenText(e.ReferenceURL, 253));
    rs.setField("FullRefURLLink", target);
    rs.setField("FromBase", e.FromBase);
    rs.setField("RefCount", static_cast<double>(e.RefCount));
    rs.setField("Tested", e.Tested);
    rs.setField("DoTest", e.DoTest);
}

std::vector<std::string> updateSiteLines(const SiteEntry& entry, bool missing)
{
    std::vector<std::string> lines{"UpdateSiteTable:",
                                   "An error occurred while updating an item in the Site Table"};
    if (missing)
        lines.push_back("Record was found for test, but no match found for update!?");
    lines.push_back("Record number: " + std::to_string(entry.RecNumber));
    for (auto& l : siteEntryLines(entry))
        lines.push_back(l);
    return lines;
}

// Keeps the last page's set of targets whole: every row written for it adds its target.
void noteLinkTarget(long page, long target)
{
    LongURLCache& cache = longURLCache();
    // A target of another page is not noted: that page's set is read from the table when it is
    // next asked for.
    if (cache.linkPage == page)
        cache.linkTargets.insert(target);
}

// Whether the page may have a SiteTable row for the target. The page's targets are read once and
// then kept, so that on a page of many links only a link to a target met before needs a search.
bool mayHaveSiteRow(long page, long target)
{
    LongURLCache& cache = longURLCache();
    cache.forgetIfRolledBack(database().rollbackCount());
    if (cache.linkPage != page) {
        // The page is unset while its targets are read and set again only at the end. If the read
        // throws, a half-filled set is therefore not taken for a whole one, which would let
        // NewSiteEntry add a link twice.
        cache.linkPage = 0;
        cache.linkTargets.clear();
        dao::Recordset rows =
            database().openRecordset("select [FullRefURLLink] from SiteTable where [PageURLLink] = ?",
                                     dao::RecordsetType::Snapshot, {dao::Value(page)});
        for (; !rows.eof(); rows.moveNext())
            cache.linkTargets.insert(static_cast<long>(rows.field(0).toLong()));
        rows.close();
        cache.linkPage = page;
    }
    // A hit only calls for a search, because a row with the same target may differ in reference
    // text or type.
    return cache.linkTargets.count(target) != 0;
}

// InsertIntoSiteTable once both numbers are known.
bool insertSiteRow(const SiteEntry& entry, long page, long target)
{
    dao::Recordset& rs = runTables().SiteTable;
    try {
        rs.addNew();
        writeSiteColumns(rs, entry, page, target);
        rs.update();
        // Noted after the update has succeeded, so a failed write leaves no target in the set.
        noteLinkTarget(page, target);
        return true;
    } catch (const dao::DaoError& err) {
        std::vector<std::string> lines{
            "InsertIntoSiteTable: An error occurred while inserting an item in the Site Table"};
        for (auto& l : siteEntryLines(entry))
            lines.push_back(l);
        lines.push_back(errorCodeLine(err.number));
        lines.push_back(errorMessageLine(err.description));
        return failWithBox(lines, &rs);
    }
}

// UpdateSiteTable once both numbers are known.
bool updateSiteRow(const SiteEntry& entry, long page, long target)
{
    dao::Recordset& rs = runTables().SiteTable;
    try {
        // The row is found by RecNumber, so the entry must carry the number of an existing row, as
        // NewSiteEntry and GetNextURLToTest fill it in.
        rs.setIndex("RecNumberIndex");
        rs.seek("=", {dao::Value(entry.RecNumber)});
        if (rs.noMatch()) {
            auto lines = updateSiteLines(entry, true);
            // No database error lies behind a missing row; code 0 and an empty message keep the
            // box in the same form as the other failures.
            lines.push_back(errorCodeLine(0));
            lines.push_back(errorMessageLine(""));
            return failWithBox(lines, &rs);
        }
        rs.edit();
        writeSiteColumns(rs, entry, page, target);
        rs.update();
        noteLinkTarget(page, target);
        return true;
    } catch (const dao::DaoError& err) {
        auto lines = updateSiteLines(entry, false);
        lines.push_back(errorCodeLine(err.number));
        lines.push_back(errorMessageLine(err.description));
        return failWithBox(lines, &rs);
    }
}

} // namespace

// Writes RefCount, Tested and DoTest as the caller set them, without looking for an equal link or
// touching the counters; NewSiteEntry does both. PageURL and FullRefURL may come back in their
// stored form.
bool InsertIntoSiteTable(SiteEntry& entry)
{
    long page = -1, target = -1;
    if (!pageNumber(entry.PageURL, page) || !UpdateLongURLTable(entry.FullRefURL, target))
        return false;
    return insertSiteRow(entry, page, target);
}

bool UpdateSiteTable(SiteEntry& entry)
{
    long page = -1, target = -1;
    if (!pageNumber(entry.PageURL, page) || !UpdateLongURLTable(entry.FullRefURL, target))
        return false;
    return updateSiteRow(entry, page, target);
}

// Looks for a row with the same page, target, reference text and type. Without one, a row is added
// for testing. A row still waiting has its reference count renewed and stays queued. A row already
// tested adds its target's known result to the counters and is not queued again. On success
// `entry` matches the row in its counts and flags.
bool NewSiteEntry(SiteEntry& entry)
{
    RunCounters& c = runCounters();
    try {
        long page = -1, target = -1;
        if (!pageNumber(entry.PageURL, page))
            return false;
        if (!UpdateLongURLTable(entry.FullRefURL, target))
            return false;

        // textToNumber can answer from its cache without reaching this call, and the search below
        // needs the SiteTable index as well.
        ensureTextIndex();
        dao::Recordset rows;
        // Skipping the search leaves `rows` unopened, which the next test treats like an empty
        // result. The reference text is shortened before its special characters are replaced,
        // because the column holds the shortened text.
        if (mayHaveSiteRow(page, target))
            rows = database().openRecordset(
                SameLinkQuery(), dao::RecordsetType::Dynaset,
                {dao::Value(page), dao::Value(WildcardSpecialChars(ShortenText(entry.ReferenceURL, 253))),
                 dao::Value(target), dao::Value(ShortenText(entry.ReferenceType, 40))});
        if (!rows.isOpen() || rows.eof()) {
            rows.close();
            entry.RefCount = 1;
            entry.Tested = false;
            entry.DoTest = true;
            c.LeftCount += 1;
            return insertSiteRow(entry, page, target);
        }

        entry.RecNumber = static_cast<long>(rows.field("RecNumber").toLong());
        const bool rowDoTest = rows.field("DoTest").toBool();
        const bool rowTested = rows.field("Tested").toBool();
        const auto rowCount = static_cast<std::int32_t>(rows.field("RefCount").toLong());
        // The values needed are copied out first; the row itself is changed later through the
        // shared table recordset in updateSiteRow.
        rows.close();
        if (rowDoTest || !rowTested) {
            const std::string type = AsciiLower(entry.ReferenceType);
            // Start and redirect entries are set back to 1, while other types add one: a stored
            // count of 3 becomes 4.
            entry.RefCount = (type == "start" || type == "redirect") ? 1 : rowCount + 1;
            entry.Tested = false;
            entry.DoTest = true;
            c.LeftCount += 1;
        } else {
            entry.RefCount = rowCount + 1;
            c.CheckedCount += 1;
            // 0 is none of the cases below, so a type the lookup leaves unset ends in the default
            // branch as an error.
            std::int16_t type = 0;
            if (!QuickCheckUniqueURL(entry.FullRefURL, type))
                return false;
            switch (type) {
            case 2:
                c.GoodCount += 1;
                break;
            case 3:
                c.SkippedCount += 1;
                break;
            case 4:
                c.BrokenCount += 1;
                break;
            case 5:
                c.CantCount += 1;
                break;
            // A warning also counts as good, so WarnCount is not a separate share beside
            // GoodCount.
            case 6:
                c.WarnCount += 1;
                c.GoodCount += 1;
                break;
            default: {
                std::vector<std::string> lines{
                    "NewSiteEntry:", "An error occurred while updating an item in the Site Table",
                    "Record was marked tested, but no tested URL was found in Unique URL table!?",
                    "Record number: " + std::to_string(entry.RecNumber)};
                for (auto& l : siteEntryLines(entry))
                    lines.push_back(l);
                lines.push_back(errorCodeLine(0));
                lines.push_back(errorMessageLine(""));
                return failWithBox(lines, &runTables().SiteTable);
            }
            }
            // updateSiteRow writes the entry's flags over the row's, so they are set here to keep
            // the tested row out of the queue.
            entry.Tested = true;
            entry.DoTest = false;
        }
        return updateSiteRow(entry, page, target);
    } catch (const dao::DaoError& err) {
        std::vector<std::string> lines{
            "NewSiteEntry: An error occurred while setting up new URL in the Site Table"};
        for (auto& l : siteEntryLines(entry))
            lines.push_back(l);
        lines.push_back("");
        lines.push_back(errorCodeLine(err.number));
        lines.push_back(errorMessageLine(err.description));
        return failWithBox(lines);
    }
}

// Returns true with RecNumber 0 when no row is left to test; false means a failure. The selection
// stays open between calls, and each call moves on by one row.
bool GetNextURLToTest(SiteEntry& entry)
{
    QueueCursor& q = queueCursor();
    try {
        if (q.open) {
            if (!q.selection.eof())
                q.selection.moveNext();
            // At the end of a selection the query is run once more below, which picks up rows
            // queued since it was opened. A row whose DoTest is still set is then given again, so
            // the caller has to clear it for the loop to end.
            if (q.selection.eof())
                q.clear();
        }
        if (!q.open) {
            q.selection = database().openRecordset("select * from SiteTable where [DoTest] = True",
                                                   dao::RecordsetType::Dynaset);
            if (q.selection.eof()) {
                entry.RecNumber = 0;
                q.clear();
                return true;
            }
            q.open = true;
        }
        const dao::Recordset& rs = q.selection;
        // Filled apart from `entry`, so the caller's entry is unchanged when a text cannot be
        // read.
        SiteEntry e;
        e.RecNumber = static_cast<long>(rs.field("RecNumber").toLong());
        long page = static_cast<long>(rs.field("PageURLLink").toLong());
        long target = static_cast<long>(rs.field("FullRefURLLink").toLong());
        e.PageTitle = rs.field("PageTitle").toText();
        e.ReferenceType = rs.field("ReferenceType").toText();
        e.ReferenceURL = rs.field("ReferenceURL").toText();
        e.FromBase = rs.field("FromBase").toBool();
        e.RefCount = static_cast<std::int32_t>(rs.field("RefCount").toLong());
        e.Tested = rs.field("Tested").toBool();
        e.DoTest = rs.field("DoTest").toBool();
        // The numbers come from the row, so these calls read the texts back instead of looking
        // them up.
        if (!UpdateLongURLTable(e.PageURL, page) || !UpdateLongURLTable(e.FullRefURL, target))
            return false;
        entry = std::move(e);
        return true;
    } catch (const dao::DaoError& err) {
        // Drops the selection, so that the next call opens a new one instead of continuing on one
        // that failed.
        q.clear();
        return failWithBox(
            {"GetNextURLToTest: An error occurred while retrieving next URL from the Site Table",
             errorCodeLine(err.number), errorMessageLine(err.description)});
    }
}

// ---- Text helpers ----

std::size_t CharacterCount(std::string_view text)
{
    std::size_t n = 0;
    // In UTF-8, bytes of the form 10xxxxxx continue a character and are not counted: "é" is two
    // bytes and counts as one.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string_view FirstCharacters(std::string_view text, std::size_t chars)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Cuts where the next character begins, so a multi-byte character stays whole. For
            // "aéb" and 2 characters the cut falls at byte 3, before "b". The result is a view
            // into `text`.
            if (seen == chars)
                return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

// False means text was left over after the last part. Parts not reached stay empty, and an empty
// text fits.
bool SplitURL(std::string_view text, URLParts& parts)
{
    for (auto& p : parts)
        p.clear();
    std::string_view rest = text;
    for (size_t i = 0; i < kURLParts && !rest.empty(); ++i) {
        const std::string_view piece = FirstCharacters(rest, kURLPartLength);
        parts[i] = std::string(piece);
        rest.remove_prefix(piece.size());
    }
    return rest.empty();
}

// Takes the same normalising and cutting steps as textToNumber, so its answer agrees with the
// `cut` given there, but it does not touch the tables.
bool URLFitsStore(std::string_view url)
{
    const std::string normal = NormalizeURLCase(url);
    URLParts parts;
    std::string name;
    bool cut = false;
    storedForm(normal, parts, name, cut);
    return !cut;
}

std::string NormalizeURLCase(std::string_view url)
{
    ParsedURL p;
    if (ParseURL(url, p, testSettings().DoCGI) != urlcode::Ok || lowerAscii(p.Service) != "http://")
        return std::string(url);
    std::string out(url);
    // Both schemes are 7 characters long, so the positions after it do not move.
    out.replace(0, 7, "http://");
    // The host stands after the scheme and any user information, before ":" or "/".
    size_t authorityEnd = out.find('/', 7);
    if (authorityEnd == std::string::npos)
        authorityEnd = out.size();
    size_t hostStart = 7;
    const size_t at = std::string_view(out).substr(7, authorityEnd - 7).find('@');
    if (at != std::string_view::npos)
        hostStart = 7 + at + 1;
    // Searching from the host's start passes over a ":" in the user information; one beyond
    // `authorityEnd` belongs to the path and is ignored.
    size_t hostEnd = out.find(':', hostStart);
    if (hostEnd == std::string::npos || hostEnd > authorityEnd)
        hostEnd = authorityEnd;
    for (size_t i = hostStart; i < hostEnd; ++i)
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return out;
}

void SplitFragment(std::string_view url, std::string& base, std::string& name)
{
    ParsedURL p;
    if (ParseURL(url, p, testSettings().DoCGI) == urlcode::Ok && lowerAscii(p.Service) == "http://" &&
        !p.Name.empty() && p.Name.size() + 1 <= url.size()) {
        base = std::string(url.substr(0, url.size() - p.Name.size() - 1));
        name = "#" + p.Name;
        return;
    }
    base = std::string(url);
    name.clear();
}

// "?" stands for one character in a "like" pattern, so "a[1]" becomes "a?1?", which matches the
// original but also other texts of that length. Callers that need an exact match must compare
// again.
std::string WildcardSpecialChars(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        switch (c) {
        case '*':
        case ';':
        case '"':
        case '\'':
        case '|':
        case '=':
        case '#':
        case '[':
        case ']':
            c = '?';
            break;
        default:
            break;
        }
    }
    return out;
}

MatchCondition TextMatchClause(std::string_view field, std::string_view text)
{
    // Only trailing blanks go: the database ignores those, but a leading blank is part of the text.
    size_t e = text.size();
    while (e > 0 && text[e - 1] == ' ')
        --e;
    const std::string column = "[" + std::string(field) + "]";
    if (e == 0)
        return {column + " = ?", dao::Value(std::string())};
    std::string pattern = WildcardSpecialChars(text.substr(0, e));
    // A "?" already in the text also leads here: "/a?x=1" is matched as "/a?x?1". Texts without
    // one use the plain "=".
    if (pattern.find('?') != std::string::npos)
        return {column + " like ?", dao::Value(std::move(pattern))};
    return {column + " = ?", dao::Value(std::move(pattern))};
}

// The width counts characters and includes the dots: at width 40, a text of 50 keeps 37 and gets
// "...". Below width 3 there is no room for them, and the text is returned whole.
std::string ShortenText(std::string_view text, int width)
{
    if (width < 3 || CharacterCount(text) <= static_cast<size_t>(width))
        return std::string(text);
    return std::string(FirstCharacters(text, static_cast<size_t>(width - 3))) + "...";
}

// Also trims the caller's `text` in place: " text/html; charset=x" loses its leading blank there,
// and "text/html" is returned.
std::string MediaTypeOnly(std::string& text)
{
    text = TrimBlanks(text);
    const size_t semi = text.find(';');
    return semi == std::string::npos ? text : text.substr(0, semi);
}

std::string MaskURLCredentials(std::string_view url)
{
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos)
        return std::string(url);
    const size_t start = sep + 3;
    size_t end = url.find('/', start);
    if (end == std::string_view::npos)
        end = url.size();
    // The last "@" before the path ends the user information, so a password that itself holds an
    // "@" is masked in full.
    const size_t at = url.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos)
        return std::string(url);
    const std::string_view userInfo = url.substr(start, at);
    const size_t colon = userInfo.find(':');
    if (colon == std::string_view::npos)
        return std::string(url);
    return std::string(url.substr(0, start + colon + 1)) + "***" + std::string(url.substr(start + at));
}

} // namespace linktest
