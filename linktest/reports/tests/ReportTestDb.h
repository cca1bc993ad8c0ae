#pragma once
// Writes the rows of a finished test straight into a test database, for the report tests and the
// report benchmark: URL texts into LongURL (cut into parts as the URL store cuts them), one UniqueURL
// row per URL with its result, SiteTable link rows and MiscErrors page problems. The settings are the
// caller's (testSettings() as it stands when create() runs).
//
//   linktest::reporttest::ReportTestDb db("/tmp/t/site.mdb");
//   ASSERT_TRUE(db.create());
//   db.result("http://h.test/a.htm", "404", 4, "Not Found");
//   db.link("http://h.test/", "Home", "<A HREF", "a.htm", "http://h.test/a.htm", 2);
//   db.problem("http://h.test/", "Home", "<A", "<a name>", "3011", 4, "Anchor ...");
//   db.close();
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"
#include "linktest/testdb/UrlStore.h"
#include "platform/dao/Database.h"

#include <filesystem>
#include <map>
#include <string>

namespace linktest::reporttest {

class ReportTestDb
{
public:
    explicit ReportTestDb(std::string path) : m_path(std::move(path)) {}
    ~ReportTestDb()
    {
        if (database().isOpen())
            close();
    }

    // A new database with the current settings, left open, with its tables' recordsets ready.
    bool create()
    {
        std::filesystem::remove(m_path);
        program().databasePath = m_path;
        if (!CreateDataBase() || !PutINIDBData())
            return false;
        open();
        return true;
    }

    // The link number of `url`, adding its LongURL row the first time.
    long number(const std::string& url)
    {
        auto it = m_numbers.find(url);
        if (it != m_numbers.end())
            return it->second;
        std::string base, name;
        SplitFragment(url, base, name);
        URLParts parts;
        SplitURL(base, parts);
        m_long.addNew();
        for (std::size_t i = 0; i < kURLParts; ++i)
            m_long.setField("URLPart" + std::to_string(i + 1), dao::Value(parts[i]));
        m_long.setField("URLName", dao::Value(name));
        m_long.setField("URLUsed", dao::Value(true));
        m_long.update();
        const long n = static_cast<long>(m_long.lastAutoNumber().toLong());
        m_numbers[url] = n;
        return n;
    }

    // The UniqueURL row of `url` with its result (code as given, stored padded to five), its parts
    // as the URL parser splits them (`name` in place of the parsed name anchor when given), and the
    // facts of its answer (`size` and `lastModified` as set by answer()).
    void result(const std::string& url, const std::string& code, int type, const std::string& message,
                bool homeSite = false, const std::string& documentType = "", const std::string& name = "")
    {
        ParsedURL p;
        ParseURL(url, p, true);
        URLParts path;
        SplitURL(p.Path, path);
        m_unique.addNew();
        m_unique.setField("URLLink", dao::Value(number(url)));
        m_unique.setField("ParsedService",
                          dao::Value(p.Service.empty() ? std::string("http://") : p.Service));
        m_unique.setField("ParsedHost", dao::Value(p.Host));
        m_unique.setField("ParsedIP", dao::Value(p.IP));
        m_unique.setField("ParsedPort", dao::Value(p.Port));
        for (std::size_t i = 0; i < kURLParts; ++i)
            m_unique.setField("ParsedPath" + std::to_string(i + 1), dao::Value(path[i]));
        m_unique.setField("ParsedFile", dao::Value(p.File));
        m_unique.setField("ParsedName", dao::Value(name.empty() ? p.Name : name));
        m_unique.setField("DocumentType", dao::Value(documentType));
        m_unique.setField("DocumentSize", dao::Value(m_size));
        m_unique.setField("LastModDate", dao::Value(m_lastModified));
        m_unique.setField("HomeSite", dao::Value(homeSite));
        m_unique.setField("ResultCode", dao::Value(pad(code)));
        m_unique.setField("ResultType", dao::Value(static_cast<double>(type)));
        m_unique.setField("ResultMessage", dao::Value(message));
        m_unique.update();
        m_size = 0;
        m_lastModified.clear();
    }

    // The size and last-modified date the next result() stores.
    ReportTestDb& answer(double size, const std::string& lastModified = "")
    {
        m_size = size;
        m_lastModified = lastModified;
        return *this;
    }

    void link(const std::string& pageURL, const std::string& title, const std::string& referenceType,
              const std::string& referenceURL, const std::string& fullRefURL, int refCount = 1,
              bool fromBase = false, bool tested = true)
    {
        m_site.addNew();
        m_site.setField("PageURLLink", dao::Value(number(pageURL)));
        m_site.setField("PageTitle", dao::Value(title));
        m_site.setField("ReferenceType", dao::Value(referenceType));
        m_site.setField("ReferenceURL", dao::Value(referenceURL));
        m_site.setField("FullRefURLLink", dao::Value(number(fullRefURL)));
        m_site.setField("FromBase", dao::Value(fromBase));
        m_site.setField("RefCount", dao::Value(static_cast<double>(refCount)));
        m_site.setField("Tested", dao::Value(tested));
        m_site.setField("DoTest", dao::Value(false));
        m_site.update();
    }

    void problem(const std::string& pageURL, const std::string& title, const std::string& referenceType,
                 const std::string& referenceURL, const std::string& code, int type,
                 const std::string& message, int refCount = 1)
    {
        m_misc.addNew();
        m_misc.setField("PageURLLink", dao::Value(number(pageURL)));
        m_misc.setField("PageTitle", dao::Value(title));
        m_misc.setField("ReferenceType", dao::Value(referenceType));
        m_misc.setField("ReferenceURL", dao::Value(referenceURL));
        m_misc.setField("RefCount", dao::Value(static_cast<double>(refCount)));
        m_misc.setField("ResultCode", dao::Value(pad(code)));
        m_misc.setField("ResultType", dao::Value(static_cast<double>(type)));
        m_misc.setField("ResultMessage", dao::Value(message));
        m_misc.setField("Tested", dao::Value(true));
        m_misc.update();
    }

    void close()
    {
        for (dao::Recordset* rs : {&m_long, &m_unique, &m_site, &m_misc})
            rs->close();
        CloseDataBase();
    }

    void open()
    {
        program().databasePath = m_path;
        if (!database().isOpen())
            OpenDataBase();
        m_long = database().openRecordset("LongURL", dao::RecordsetType::Table);
        m_unique = database().openRecordset("UniqueURL", dao::RecordsetType::Table);
        m_site = database().openRecordset("SiteTable", dao::RecordsetType::Table);
        m_misc = database().openRecordset("MiscErrors", dao::RecordsetType::Table);
    }

    const std::string& path() const { return m_path; }

private:
    static std::string pad(const std::string& code)
    {
        return code.size() >= 5 ? code : std::string(5 - code.size(), ' ') + code;
    }

    std::string m_path;
    std::map<std::string, long> m_numbers;
    double m_size = 0;
    std::string m_lastModified;
    dao::Recordset m_long, m_unique, m_site, m_misc;
};

} // namespace linktest::reporttest
