#include "linktest/testdb/Records.h"

#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/RecordFailure.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/SealedSecrets.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"
#include "linktest/testdb/UrlStore.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"

#include <string>
#include <vector>

namespace linktest {

using detail::errorCodeLine;
using detail::errorMessageLine;
using detail::failWithBox;

namespace {

IDPasswordSetup& idPasswordSetup()
{
    static IDPasswordSetup setup;
    return setup;
}

// Raised where a nested routine has shown its own box and closed the database.
struct AlreadyReported
{
};

long numberOf(std::string& url)
{
    long n = -1;
    if (!UpdateLongURLTable(url, n))
        throw AlreadyReported{};
    return n;
}

std::string cutTo(const std::string& s, size_t chars)
{
    return std::string(FirstCharacters(s, chars));
}

std::string storedService(const std::string& service)
{
    // An empty scheme (an empty URL) still needs a text: the column refuses the empty one.
    return service.empty() ? "????" : AsciiLower(service);
}

std::string sealed(const std::string& password)
{
    std::string s;
    SealSecret(password, s);
    return s;
}

std::string readable(const std::string& stored)
{
    std::string s;
    OpenSecret(stored, s);
    return s;
}

void homeSiteRule(UniqueURLRecord& r)
{
    const TestSettings& s = testSettings();
    r.HomeSite = s.StartPages ? IsStartURL(r.URL) : IsHomeSiteURL(r.Host, r.IP, r.Port, r.Path);
    if (s.HomeSite && !r.HomeSite && (r.ResultType == 0 || r.ResultType == 1)) {
        r.ResultCode = " 2007";
        r.ResultType = 3;
        r.ResultMessage = "Not a 'home' site URL";
    }
}

std::vector<std::string> urlLines(const UniqueURLRecord& r)
{
    return {"URL: " + MaskURLCredentials(r.URL) + " Service: " + r.Service,
            "Host: " + r.Host + " IP: " + r.IP,
            "Path: " + r.Path + " File: " + r.File + " Name Anchor: " + r.Name};
}

// The lines of a database error box about one unique URL row: what failed, the row's URL, the error.
std::vector<std::string> uniqueURLErrorLines(const char* what, const UniqueURLRecord& r,
                                             const dao::DaoError& e)
{
    std::vector<std::string> lines{what};
    for (auto& l : urlLines(r))
        lines.push_back(l);
    lines.push_back(errorCodeLine(e.number));
    lines.push_back(errorMessageLine(e.description));
    return lines;
}

// A test result's three columns; the code goes in as given, the message cut to its column.
void writeResult(dao::Recordset& rs, const std::string& code, const std::string& message, int type)
{
    rs.setField("ResultCode", code);
    rs.setField("ResultMessage", ShortenText(message, 255));
    rs.setField("ResultType", static_cast<double>(type));
}

void writePathParts(dao::Recordset& rs, const URLParts& parts)
{
    for (size_t i = 0; i < kURLParts; ++i)
        rs.setField("ParsedPath" + std::to_string(i + 1), parts[i]);
}

// The columns a full write (insert, or an update other than 304) gives a row.
void writeParsedAndFacts(dao::Recordset& rs, UniqueURLRecord& r, const URLParts& path)
{
    rs.setField("ParsedService", storedService(r.Service));
    rs.setField("ParsedHost", AsciiLower(r.Host));
    rs.setField("ParsedIP", r.IP);
    rs.setField("ParsedPort", r.Port);
    writePathParts(rs, path);
    rs.setField("ParsedFile", cutTo(r.File, 255));
    rs.setField("ParsedName", cutTo(r.Name, 255));
    r.DocumentType = cutTo(MediaTypeOnly(r.DocumentType), 80);
    rs.setField("DocumentType", r.DocumentType);
    rs.setField("DocumentSize", static_cast<double>(r.DocumentSize));
    rs.setField("NameAnchors", r.NameAnchors);
    rs.setField("HomeSite", r.HomeSite);
    rs.setField("UserID", cutTo(r.UserID, 80));
    rs.setField("Password", sealed(r.Password));
    rs.setField("LastModDate", cutTo(r.LastModDate, 80));
}

// The stored form of a row of the same document, for the 304 copy and the page's anchor rows.
void giveUnchangedResult(dao::Recordset& rs, const UniqueURLRecord& r, bool& counted)
{
    counted = rs.field("Retest").toBool();
    rs.edit();
    rs.setField("LastModDate", rs.field("SaveDate").toText());
    writeResult(rs, PadResultCode(r.ResultCode), r.ResultMessage, r.ResultType);
    rs.setField("NameAnchors", true);
    rs.setField("Retest", false);
    rs.update();
}

} // namespace

std::string PadResultCode(const std::string& code)
{
    return code.size() >= 5 ? code : std::string(5 - code.size(), ' ') + code;
}

void setIDPasswordSetup(IDPasswordSetup setup)
{
    idPasswordSetup() = std::move(setup);
}

bool RetrieveUniqueURL(UniqueURLRecord& r)
{
    dao::Recordset& rs = runTables().UniqueURL;
    try {
        const long n = numberOf(r.URL);
        rs.setIndex("UniqueURLIndex");
        rs.seek("=", {dao::Value(n)});
        if (rs.noMatch()) {
            r.ResultType = 0;
            return true;
        }
        r.Service = rs.field("ParsedService").toText();
        r.Host = rs.field("ParsedHost").toText();
        r.IP = rs.field("ParsedIP").toText();
        r.Port = rs.field("ParsedPort").toText();
        r.Path.clear();
        for (int i = 1; i <= 5; ++i)
            r.Path += TrimBlanks(rs.field("ParsedPath" + std::to_string(i)).toText());
        r.File = rs.field("ParsedFile").toText();
        r.Name = rs.field("ParsedName").toText();
        r.DocumentType = rs.field("DocumentType").toText();
        r.DocumentSize = static_cast<std::int32_t>(rs.field("DocumentSize").toLong());
        r.NameAnchors = rs.field("NameAnchors").toBool();
        r.HomeSite = rs.field("HomeSite").toBool();
        r.UserID = rs.field("UserID").toText();
        r.Password = readable(rs.field("Password").toText());
        r.LastModDate = rs.field("LastModDate").toText();
        r.ResultCode = rs.field("ResultCode").toText();
        r.ResultType = static_cast<std::int16_t>(rs.field("ResultType").toLong());
        r.ResultMessage = rs.field("ResultMessage").toText();
        r.Retest = rs.field("Retest").toBool();
        return true;
    } catch (const AlreadyReported&) {
        return false;
    } catch (const dao::DaoError& e) {
        return failWithBox(
            {"RetrieveUniqueURL: An error occurred while retrieving a URL from the Unique URL Table",
             "URL: " + MaskURLCredentials(r.URL), errorCodeLine(e.number), errorMessageLine(e.description)});
    }
}

bool QuickCheckUniqueURL(std::string& url, std::int16_t& resultType)
{
    dao::Recordset& rs = runTables().UniqueURL;
    try {
        const long n = numberOf(url);
        rs.setIndex("UniqueURLIndex");
        rs.seek("=", {dao::Value(n)});
        resultType = rs.noMatch() ? 0 : static_cast<std::int16_t>(rs.field("ResultType").toLong());
        return true;
    } catch (const AlreadyReported&) {
        return false;
    } catch (const dao::DaoError& e) {
        return failWithBox(
            {"QuickCheckUniqueURL: An error occurred while checking a URL from the Unique URL Table",
             errorCodeLine(e.number), errorMessageLine(e.description)});
    }
}

bool InsertIntoUniqueURL(UniqueURLRecord& r)
{
    dao::Recordset& rs = runTables().UniqueURL;
    try {
        homeSiteRule(r);
        URLParts path;
        SplitURL(r.Path, path); // a path over the store's length is kept cut
        const long n = numberOf(r.URL);
        r.ResultCode = PadResultCode(r.ResultCode);
        if (r.ResultType == 0)
            r.ResultType = 1;
        rs.addNew();
        rs.setField("URLLink", n);
        writeParsedAndFacts(rs, r, path);
        writeResult(rs, r.ResultCode, r.ResultMessage, r.ResultType);
        rs.setField("SaveDate", cutTo(r.SaveDate, 80));
        rs.setField("SaveCode", cutTo(r.SaveCode, 5));
        rs.setField("SaveType", static_cast<double>(r.SaveType));
        rs.setField("SaveMessage", ShortenText(r.SaveMessage, 255));
        rs.setField("Retest", false);
        rs.update();
    } catch (const AlreadyReported&) {
        return false;
    } catch (const dao::DaoError& e) {
        return failWithBox(
            uniqueURLErrorLines(
                "InsertIntoUniqueURL: An error occurred while inserting an item in the Unique URL Table", r,
                e),
            &rs);
    }
    if (!r.UserID.empty() && idPasswordSetup() && !idPasswordSetup()(r))
        return false;
    runCounters().UniqueCount += 1;
    ShowCounters();
    return true;
}

bool UpdateUniqueURL(UniqueURLRecord& r)
{
    dao::Recordset& rs = runTables().UniqueURL;
    bool inTransaction = false;
    auto fail = [&](const std::vector<std::string>& lines) {
        if (inTransaction) {
            try {
                workspace().rollback();
            } catch (const dao::DaoError&) {
            }
        }
        return failWithBox(lines, &rs);
    };
    try {
        const long n = numberOf(r.URL);
        rs.setIndex("UniqueURLIndex");
        rs.seek("=", {dao::Value(n)});
        if (rs.noMatch()) {
            std::vector<std::string> lines{
                "Update UniqueURLTable:", "An error occurred while updating an item in the unique URL Table",
                "Record was found for test, but no match found for update!?"};
            for (auto& l : urlLines(r))
                lines.push_back(l);
            return fail(lines);
        }
        homeSiteRule(r);
        const bool notModified = r.ResultCode == "  304";
        workspace().beginTrans();
        inTransaction = true;
        const bool wasRetest = rs.field("Retest").toBool();
        const std::string saveDate = rs.field("SaveDate").toText();
        rs.edit();
        if (!notModified) {
            URLParts path;
            SplitURL(r.Path, path);
            writeParsedAndFacts(rs, r, path);
            r.ResultCode = PadResultCode(r.ResultCode);
            writeResult(rs, r.ResultCode, r.ResultMessage, r.ResultType);
        } else {
            rs.setField("LastModDate", saveDate);
            writeResult(rs, r.ResultCode, r.ResultMessage, r.ResultType);
            rs.setField("NameAnchors", true);
        }
        if (wasRetest)
            rs.setField("Retest", false);
        rs.update();
        workspace().commitTrans();
        inTransaction = false;
        if (wasRetest)
            runCounters().UniqueCount += 1;
        if (!notModified)
            return true;

        // The other rows of the same document (another user information, the same name) still
        // waiting for their result in this run take the page's unchanged result.
        URLParts path;
        SplitURL(r.Path, path);
        std::string sql = "select * from UniqueURL where [ParsedService] = ? and [ParsedHost] = ? and "
                          "[ParsedIP] = ? and [ParsedPort] = ?";
        std::vector<dao::Value> params{dao::Value(storedService(r.Service)), dao::Value(r.Host),
                                       dao::Value(r.IP), dao::Value(r.Port)};
        for (size_t i = 0; i < kURLParts; ++i) {
            MatchCondition c = TextMatchClause("ParsedPath" + std::to_string(i + 1), path[i]);
            sql += " and " + c.sql;
            params.push_back(c.param);
        }
        MatchCondition file = TextMatchClause("ParsedFile", r.File);
        sql += " and " + file.sql + " and ([Retest] = True or [ResultCode] = ?)";
        params.push_back(file.param);
        params.emplace_back(std::string());
        dao::Recordset same = database().openRecordset(sql, dao::RecordsetType::Dynaset, params);
        const std::string name = cutTo(r.Name, 255);
        const std::string fileText = cutTo(r.File, 255);
        for (; !same.eof(); same.moveNext()) {
            bool exact =
                same.field("ParsedFile").toText() == fileText && same.field("ParsedName").toText() == name;
            for (size_t i = 0; exact && i < kURLParts; ++i)
                exact = same.field("ParsedPath" + std::to_string(i + 1)).toText() == path[i];
            if (!exact)
                continue;
            bool counted = false;
            giveUnchangedResult(same, r, counted);
            if (counted)
                runCounters().UniqueCount += 1;
        }
        same.close();
        return true;
    } catch (const AlreadyReported&) {
        if (inTransaction) {
            try {
                workspace().rollback();
            } catch (const dao::DaoError&) {
            }
        }
        return false;
    } catch (const dao::DaoError& e) {
        return fail(uniqueURLErrorLines(
            "UpdateUniqueURL: An error occurred while updating an item in the Unique URL Table", r, e));
    }
}

namespace {

// The LongURL numbers of a page's texts: the page and its name-anchor URLs.
std::vector<long> pageNumbers(const UniqueURLRecord& r)
{
    std::string base, name;
    SplitFragment(r.URL, base, name);
    const std::string normal = NormalizeURLCase(base);
    URLParts parts;
    SplitURL(normal, parts);
    // JETTEXT "=" narrows (and uses the text index); the exact comparison decides.
    std::string sql = "select * from LongURL where [URLPart1] = ?";
    std::vector<dao::Value> params{dao::Value(parts[0])};
    for (size_t i = 1; i < kURLParts; ++i) {
        sql += " and [URLPart" + std::to_string(i + 1) + "] = ?";
        params.emplace_back(parts[i]);
    }
    dao::Recordset rows = database().openRecordset(sql, dao::RecordsetType::Snapshot, params);
    std::vector<long> numbers;
    for (; !rows.eof(); rows.moveNext()) {
        bool exact = true;
        for (size_t i = 0; exact && i < kURLParts; ++i)
            exact =
                TrimBlanks(rows.field("URLPart" + std::to_string(i + 1)).toText()) == TrimBlanks(parts[i]);
        if (exact)
            numbers.push_back(static_cast<long>(rows.field("LongNumber").toLong()));
    }
    rows.close();
    return numbers;
}

} // namespace

bool DoModified(UniqueURLRecord& r)
{
    std::string table;
    try {
        for (long n : pageNumbers(r)) {
            table = "Site";
            database().execute("delete from SiteTable where [PageURLLink] = ?", {dao::Value(n)});
            table = "Miscellaneous Errors";
            database().execute("delete from MiscErrors where [PageURLLink] = ?", {dao::Value(n)});
            table.clear();
        }
        return true;
    } catch (const dao::DaoError& e) {
        return failWithBox({"DoModified: An error occurred while removing an item in the " + table + " Table",
                            "as a result of server response indicating it has changed.",
                            "URL: " + MaskURLCredentials(r.URL),
                            "Document Type: " + r.DocumentType + " Last Tested Date: " + r.LastModDate,
                            errorCodeLine(e.number), errorMessageLine(e.description)});
    }
}

bool DoNotModified(UniqueURLRecord& r)
{
    std::string table;
    RunCounters& c = runCounters();
    try {
        for (long n : pageNumbers(r)) {
            table = "Site";
            dao::Recordset links = database().openRecordset("select * from SiteTable where [PageURLLink] = ?",
                                                            dao::RecordsetType::Dynaset, {dao::Value(n)});
            for (; !links.eof(); links.moveNext()) {
                if (links.field("Tested").toBool() || links.field("DoTest").toBool())
                    continue; // already queued or done in this run
                links.edit();
                links.setField("DoTest", true);
                links.setField("Tested", false);
                links.update();
                c.LeftCount += static_cast<std::uint32_t>(links.field("RefCount").toLong());
            }
            links.close();

            table = "Miscellaneous Errors";
            dao::Recordset problems =
                database().openRecordset("select * from MiscErrors where [PageURLLink] = ?",
                                         dao::RecordsetType::Dynaset, {dao::Value(n)});
            for (; !problems.eof(); problems.moveNext()) {
                // A page met twice in a run (its anchor URLs are fetched too) counts its problems once.
                if (problems.field("Tested").toBool())
                    continue;
                problems.edit();
                problems.setField("Tested", true);
                problems.update();
                if (problems.field("ResultType").toLong() == 6) {
                    c.WarnCount += 1;
                } else {
                    c.BrokenCount += 1;
                    c.CheckedCount += 1;
                }
            }
            problems.close();

            table = "Unique URL";
            dao::Recordset& rows = runTables().UniqueURL;
            rows.setIndex("UniqueURLIndex");
            rows.seek("=", {dao::Value(n)});
            // Only a row carried over by the recheck takes the page's result: an anchor first met in
            // this run is checked against the page's anchors instead.
            if (!rows.noMatch() && rows.field("Retest").toBool()) {
                // An anchor the page lacked last time is still missing from the unchanged page: that row
                // keeps its old result. Like any result, it is counted (broken) when its links are picked.
                UniqueURLRecord result = r;
                if (TrimBlanks(rows.field("SaveCode").toText()) == "3001") {
                    result.ResultCode = rows.field("SaveCode").toText();
                    result.ResultMessage = rows.field("SaveMessage").toText();
                    result.ResultType = static_cast<std::int16_t>(rows.field("SaveType").toLong());
                }
                bool counted = false;
                giveUnchangedResult(rows, result, counted);
                if (counted)
                    c.UniqueCount += 1;
            }
            table.clear();
            std::string text;
            long number = n;
            if (!UpdateLongURLTable(text, number))
                return false;
        }
        return true;
    } catch (const dao::DaoError& e) {
        return failWithBox(
            {"DoNotModified: An error occurred while updating an item in the " + table + " Table",
             "as a result of a '304 Not Modified' server response.", "URL: " + MaskURLCredentials(r.URL),
             "Document Type: " + r.DocumentType, errorCodeLine(e.number), errorMessageLine(e.description)});
    }
}

bool InsertIntoMiscErr(std::string& pageURL, const std::string& pageTitle, const std::string& referenceType,
                       const std::string& referenceURL, const std::string& resultCode,
                       std::int16_t resultType, const std::string& resultMessage)
{
    dao::Recordset& rs = runTables().MiscErrors;
    try {
        const long n = numberOf(pageURL);
        longURLCache().text = pageURL;
        longURLCache().number = n;
        rs.addNew();
        rs.setField("PageURLLink", n);
        rs.setField("PageTitle",
                    pageTitle.empty() ? std::string("***Page has no title***") : ShortenText(pageTitle, 253));
        rs.setField("ReferenceType", ShortenText(referenceType, 40));
        rs.setField("ReferenceURL", ShortenText(referenceURL, 253));
        rs.setField("RefCount", 1.0);
        writeResult(rs, PadResultCode(resultCode), resultMessage, resultType);
        rs.setField("Tested", true);
        rs.update();
        return true;
    } catch (const AlreadyReported&) {
        return false;
    } catch (const dao::DaoError& e) {
        return failWithBox(
            {"InsertIntoMiscErr: An error occurred while inserting a record into the Miscellaneous Errors "
             "Table",
             "Page URL: " + MaskURLCredentials(pageURL) + " Page Title: " + pageTitle,
             "Reference Type: " + referenceType + " Reference URL: " + MaskURLCredentials(referenceURL),
             errorCodeLine(e.number), errorMessageLine(e.description)},
            &rs);
    }
}

namespace {

std::string hostLine(const HostIPRecord& r)
{
    return "Host Name: " + r.HostName + " IP: " + r.HostIP + " Port: " + r.HostPort;
}

void writeHost(dao::Recordset& rs, const HostIPRecord& r)
{
    rs.setField("HostName", r.HostName);
    rs.setField("HostIP", r.HostIP);
    rs.setField("HostPort", r.HostPort);
    rs.setField("HostSpecial", r.HostSpecial);
    // The column refuses an empty text; "0" is the stored "no failure".
    rs.setField("WinSockStat", r.WinSockStat.empty() ? std::string("0") : cutTo(r.WinSockStat, 6));
    rs.setField("WinSockMsg", ShortenText(r.WinSockMsg, 80));
    rs.setField("NoResponse", r.NoResponse);
}

void seekHost(dao::Recordset& rs, const HostIPRecord& r)
{
    if (!r.HostName.empty()) {
        rs.setIndex("HostNameIndex");
        rs.seek("=", {dao::Value(r.HostName), dao::Value(r.HostPort)});
    } else {
        rs.setIndex("HostIPIndex");
        rs.seek("=", {dao::Value(r.HostIP), dao::Value(r.HostPort)});
    }
}

} // namespace

bool InsertIntoHostIP(HostIPRecord& r)
{
    dao::Recordset& rs = runTables().HostIPTable;
    try {
        rs.addNew();
        writeHost(rs, r);
        rs.update();
        return true;
    } catch (const dao::DaoError& e) {
        return failWithBox(
            {"InsertIntoHostIP: An error occurred while inserting a record into the Host/IP Table",
             hostLine(r), errorCodeLine(e.number), errorMessageLine(e.description)},
            &rs);
    }
}

bool RetrieveFromHostIP(HostIPRecord& r, bool& found)
{
    dao::Recordset& rs = runTables().HostIPTable;
    try {
        seekHost(rs, r);
        found = !rs.noMatch();
        if (!found)
            return true;
        r.HostName = rs.field("HostName").toText();
        r.HostIP = rs.field("HostIP").toText();
        r.HostPort = rs.field("HostPort").toText();
        r.HostSpecial = rs.field("HostSpecial").toText();
        r.WinSockStat = rs.field("WinSockStat").toText();
        r.WinSockMsg = rs.field("WinSockMsg").toText();
        r.NoResponse = rs.field("NoResponse").toBool();
        return true;
    } catch (const dao::DaoError& e) {
        return failWithBox(
            {"RetrieveFromHostIP: An error occurred while retrieving a record from the Host/IP Table",
             hostLine(r), errorCodeLine(e.number), errorMessageLine(e.description)},
            &rs);
    }
}

bool UpdateHostIP(HostIPRecord& r)
{
    dao::Recordset& rs = runTables().HostIPTable;
    const std::string first =
        "UpdateHostIP: An error occurred while updating a record from the Host/IP Table";
    try {
        seekHost(rs, r);
        if (rs.noMatch())
            return failWithBox(
                {first, hostLine(r), "Error message: The record was not found(it should have been there)!"},
                &rs);
        rs.edit();
        writeHost(rs, r);
        rs.update();
        return true;
    } catch (const dao::DaoError& e) {
        return failWithBox({first, hostLine(r), errorCodeLine(e.number), errorMessageLine(e.description)},
                           &rs);
    }
}

bool InsertIntoExclusion(ExclusionEntry& entry)
{
    dao::Recordset& rs = runTables().ExclusionTable;
    try {
        const long n = numberOf(entry.ExclusionURL);
        rs.addNew();
        rs.setField("ServiceHost", entry.ServiceHost);
        rs.setField("ExclusionLink", n);
        rs.setField("FromRobot", entry.FromRobot);
        rs.update();
        return true;
    } catch (const AlreadyReported&) {
        return false;
    } catch (const dao::DaoError& e) {
        return failWithBox(
            {"InsertIntoExclusion: An error occurred while inserting a record into the Exclusion Table",
             "Service/Host: " + entry.ServiceHost + " ExclusionURL: " + entry.ExclusionURL,
             errorCodeLine(e.number), errorMessageLine(e.description)},
            &rs);
    }
}

} // namespace linktest
