#include "linktest/testdb/TestSettings.h"

#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/RecordFailure.h"
#include "linktest/testdb/SealedSecrets.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/UrlParser.h"
#include "linktest/testdb/UrlStore.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"

#include <variant>

namespace linktest {

TestSettings& testSettings()
{
    static TestSettings settings;
    return settings;
}

void SetConfigDefaults()
{
    ProgramValues& pv = program();
    // What the program writes "in its folder" goes below the writable program folder, which is the
    // per-user data folder whenever the install itself is read-only.
    pv.databaseFolder = pv.writableFolder + "/database";
    pv.reportFolder = pv.writableFolder + "/Reports";

    TestSettings& s = testSettings();
    // A new test takes over the name, the Skipped filter and the proxy server, ID and password of
    // the test loaded before it.
    TestSettings d;
    d.TestName = s.TestName;
    d.Skipped = s.Skipped;
    d.ProxyServer = s.ProxyServer;
    d.ProxyUserID = s.ProxyUserID;
    d.ProxyPassword = s.ProxyPassword;
    d.proxyInUse = s.proxyInUse;
    d.ReportDir = pv.reportFolder;
    s = std::move(d);
}

namespace {

constexpr const char* kTable = "INITable";

dao::Recordset& ini()
{
    return runTables().INITable;
}

std::string itemLine(const std::string& key, const std::string& value)
{
    return std::string("Table: ") + kTable + " Item Key: " + key + " Item Value: " + value;
}

// Seeks `key`; true when its row is current.
bool seekKey(const std::string& key)
{
    dao::Recordset& rs = ini();
    rs.setIndex("ItemKeyIndex");
    rs.seek("=", {dao::Value(key)});
    return !rs.noMatch();
}

} // namespace

bool RetrieveFromINI(const std::string& key, std::string& value)
{
    try {
        value = seekKey(key) ? ini().field("ItemValue").toText() : std::string();
        return true;
    } catch (const dao::DaoError& e) {
        return reportDatabaseFailure("RetrieveFromINI", "retrieving an item from the test Parameter Table",
                                     {itemLine(key, value)}, e, &ini());
    }
}

bool InsertIntoINI(const std::string& key, const std::string& value)
{
    try {
        dao::Recordset& rs = ini();
        rs.addNew();
        rs.setField("ItemKey", key);
        rs.setField("ItemValue", value);
        rs.update();
        return true;
    } catch (const dao::DaoError& e) {
        return reportDatabaseFailure("InsertIntoINI", "inserting an item in the test Parameter Table",
                                     {itemLine(key, value)}, e);
    }
}

bool UpdateINI(const std::string& key, const std::string& value)
{
    try {
        if (!seekKey(key))
            return InsertIntoINI(key, value);
        dao::Recordset& rs = ini();
        rs.edit();
        rs.setField("ItemValue", value);
        rs.update();
        return true;
    } catch (const dao::DaoError& e) {
        return detail::failWithBox(
            {"UpdateINI:", "An error occurred while updating an item in the test Parameter Table",
             itemLine(key, value), detail::errorCodeLine(e.number), detail::errorMessageLine(e.description)},
            &ini());
    }
}

bool DeleteFromINI(const std::string& key)
{
    try {
        if (seekKey(key))
            ini().deleteRow();
        return true;
    } catch (const dao::DaoError& e) {
        return reportDatabaseFailure("DeleteFromINI", "deleting an item in the test Parameter Table",
                                     {std::string("Table: ") + kTable + " Item Key: " + key}, e, &ini());
    }
}

bool PutINIBoolean(const std::string& key, bool flag)
{
    return UpdateINI(key, flag ? "True" : "False");
}

bool GetINIBoolean(const std::string& key, bool& flag)
{
    std::string text;
    if (!RetrieveFromINI(key, text))
        return false;
    flag = AsciiLower(text) == "true";
    return true;
}

bool SettingsEntryFits(std::string_view entry, bool holdsPassword)
{
    size_t passwordStart = std::string_view::npos;
    if (holdsPassword) {
        const size_t first = entry.find(',');
        const size_t second = first == std::string_view::npos ? first : entry.find(',', first + 1);
        if (second != std::string_view::npos)
            passwordStart = second + 1;
    }
    if (passwordStart == std::string_view::npos || passwordStart == entry.size())
        return CharacterCount(entry) <= 255;
    return CharacterCount(entry.substr(0, passwordStart)) + SealedLength(entry.size() - passwordStart) <= 255;
}

namespace {

// ---- The keys, in the order they are read and written ----

using TextMember = std::string TestSettings::*;
using FlagMember = bool TestSettings::*;
using NumberMember = std::int16_t TestSettings::*;
using ListMember = std::vector<std::string> TestSettings::*;

struct Text
{
    TextMember member;
    bool secret = false;
};
struct Flag
{
    FlagMember member;
};
struct Number
{
    NumberMember member;
};
struct List
{
    ListMember member;
    const char* prefix;
    bool secretField = false; // the third comma-separated field is a password
};

struct Key
{
    const char* name;
    std::variant<Text, Flag, Number, List> kind;
};

const std::vector<Key>& keys()
{
    using S = TestSettings;
    static const std::vector<Key> k{
        {"TestName", Text{&S::TestName}},
        {"RunStarted", Text{&S::RunStarted}},
        {"RunFinished", Text{&S::RunFinished}},
        {"Minutes", Number{&S::Minutes}},
        {"Hours", Number{&S::Hours}},
        {"FTP", Flag{&S::FTP}},
        {"File", Flag{&S::File}},
        {"Gopher", Flag{&S::Gopher}},
        {"Mail", Flag{&S::Mail}},
        {"News", Flag{&S::News}},
        {"NNTP", Flag{&S::NNTP}},
        {"Prospero", Flag{&S::Prospero}},
        {"Javascript", Flag{&S::Javascript}},
        {"HTTPS", Flag{&S::HTTPS}},
        {"Telnet", Flag{&S::Telnet}},
        {"WAIS", Flag{&S::WAIS}},
        {"Warn", Flag{&S::Warn}},
        {"DoCGI", Flag{&S::DoCGI}},
        {"SelectAbsolute", Flag{&S::SelectAbsolute}},
        {"SelectRelative", Flag{&S::SelectRelative}},
        {"EmptyValues", Flag{&S::EmptyValues}},
        {"Skipped", Flag{&S::Skipped}},
        {"HTMLReport", Flag{&S::HTMLReport}},
        {"PrintedReport", Flag{&S::PrintedReport}},
        {"SortPage", Flag{&S::SortPage}},
        {"SortProblem", Flag{&S::SortProblem}},
        {"SortError", Flag{&S::SortError}},
        {"SeparateReport", Flag{&S::SeparateReport}},
        {"TogetherReport", Flag{&S::TogetherReport}},
        {"ReportDir", Text{&S::ReportDir}},
        {"ReportMulti", Flag{&S::ReportMulti}},
        {"StartPages", Flag{&S::StartPages}},
        {"HomeSite", Flag{&S::HomeSite}},
        {"Retries", Number{&S::Retries}},
        {"WaitConnect", Number{&S::WaitConnect}},
        {"WaitResponse", Number{&S::WaitResponse}},
        {"IgnoreRobotstxt", Flag{&S::IgnoreRobotstxt}},
        {"NoEMail", Flag{&S::NoEMail}},
        {"EMail", Text{&S::EMail}},
        {"NoSpeedLimit", Flag{&S::NoSpeedLimit}},
        {"MaxPerMin", Number{&S::MaxPerMin}},
        {"TestCount", List{&S::URLTest, "URLTest", true}},
        {"SkipCount", List{&S::URLSkip, "URLSkip"}},
        {"IDPWCount", List{&S::URLIDPW, "URLIDPW", true}},
        {"UseProxy", Flag{&S::UseProxy}},
        {"ProxyServer", Text{&S::ProxyServer}},
        {"ProxyUserID", Text{&S::ProxyUserID}},
        {"ProxyPassword", Text{&S::ProxyPassword, true}},
        {"DontProxyCount", List{&S::DontProxy, "DontProxy"}},
    };
    return k;
}

// A conversion that fails the load or save (a count or number that is no 16-bit number).
struct BadNumber
{
};

bool parseInt16(const std::string& text, std::int16_t& out)
{
    if (text.empty()) {
        out = 0;
        return true;
    }
    std::string_view digits = text;
    const bool negative = digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    if (!IsNumericText(digits))
        return false;
    long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > 32768)
            return false;
    }
    if (negative)
        v = -v;
    if (v < -32768 || v > 32767)
        return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

// The password field of a list entry "URL,ID,password": where it starts, npos when it has none.
size_t passwordField(const std::string& entry)
{
    const size_t first = entry.find(',');
    if (first == std::string::npos)
        return first;
    const size_t second = entry.find(',', first + 1);
    return second == std::string::npos ? second : second + 1;
}

// The entry with its password field turned by `turn`.
template <typename Turn> std::string withPasswordField(const std::string& entry, Turn turn)
{
    const size_t at = passwordField(entry);
    if (at == std::string::npos || at == entry.size())
        return entry;
    return entry.substr(0, at) + turn(entry.substr(at));
}

std::string sealText(const std::string& clear)
{
    std::string s;
    SealSecret(clear, s);
    return s;
}

std::string openText(const std::string& stored)
{
    std::string s;
    OpenSecret(stored, s);
    return s;
}

void clampNumbers(TestSettings& s)
{
    // A run must not wait forever nor spin without a pause.
    if (s.WaitConnect < 1)
        s.WaitConnect = 1;
    if (s.WaitResponse < 1)
        s.WaitResponse = 1;
    if (s.Retries < 0)
        s.Retries = 0;
    if (s.MaxPerMin < 1 && !s.NoSpeedLimit)
        s.MaxPerMin = 1;
}

const int kTypeMismatch = 13;
const char* const kTypeMismatchText = "Type mismatch";

bool getFailure(const std::string& activity, int number, const std::string& description)
{
    return reportDatabaseFailure(
        "GetINIDBData", activity + " the test Parameter Table to get the initialization data.",
        {std::string("Table: ") + kTable}, number, description, nullptr, CloseAfter::Nothing);
}

} // namespace

bool GetINIDBData()
{
    TestSettings& s = testSettings();
    ResetSecretNotice();
    try {
        ini().close();
        ini() = database().openRecordset(kTable, dao::RecordsetType::Table);
    } catch (const dao::DaoError& e) {
        return getFailure("opening", e.number, e.description);
    }

    for (const Key& key : keys()) {
        const std::string name = key.name;
        if (const auto* t = std::get_if<Text>(&key.kind)) {
            if (t->member == &TestSettings::EMail && s.NoEMail) {
                s.EMail.clear();
                continue;
            }
            std::string value;
            if (!RetrieveFromINI(name, value))
                return false;
            s.*(t->member) = t->secret ? openText(value) : value;
        } else if (const auto* f = std::get_if<Flag>(&key.kind)) {
            if (!GetINIBoolean(name, s.*(f->member)))
                return false;
            if (f->member == &TestSettings::UseProxy)
                s.proxyInUse = s.UseProxy;
        } else if (const auto* n = std::get_if<Number>(&key.kind)) {
            std::string value;
            if (!RetrieveFromINI(name, value))
                return false;
            std::int16_t v = 0;
            const bool ok = parseInt16(value, v) && !(n->member == &TestSettings::MaxPerMin && value.empty());
            if (!ok) {
                if (n->member != &TestSettings::MaxPerMin)
                    return getFailure("retrieving from", kTypeMismatch, kTypeMismatchText);
                v = 12;
            }
            s.*(n->member) = v;
        } else {
            const auto& l = std::get<List>(key.kind);
            std::string countText;
            if (!RetrieveFromINI(name, countText))
                return false;
            std::int16_t count = 0;
            if (!parseInt16(countText, count) || count < 0)
                return getFailure("retrieving from", kTypeMismatch, kTypeMismatchText);
            std::vector<std::string> entries(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                std::string value;
                if (!RetrieveFromINI(l.prefix + std::to_string(i), value))
                    return false;
                entries[static_cast<size_t>(i)] = l.secretField ? withPasswordField(value, openText) : value;
            }
            s.*(l.member) = std::move(entries);
        }
    }
    clampNumbers(s);

    try {
        ini().close();
    } catch (const dao::DaoError& e) {
        return getFailure("closing", e.number, e.description);
    }
    return true;
}

namespace {

// Thrown when a single-item routine has reported (and closed the database).
struct ItemFailed
{
};

void put(const std::string& key, const std::string& value)
{
    if (!UpdateINI(key, value))
        throw ItemFailed{};
}

void saveList(const std::string& countKey, const std::string& prefix, const std::vector<std::string>& list,
              bool secretField)
{
    std::string storedText;
    if (!RetrieveFromINI(countKey, storedText))
        throw ItemFailed{};
    std::int16_t stored = 0;
    if (!parseInt16(storedText, stored))
        throw BadNumber{};
    const long count = static_cast<long>(list.size());
    if (stored > count) {
        for (long i = stored - 1; i >= count; --i)
            if (!DeleteFromINI(prefix + std::to_string(i)))
                throw ItemFailed{};
        put(countKey, std::to_string(count));
    }
    for (long i = 0; i < count; ++i) {
        const std::string& entry = list[static_cast<size_t>(i)];
        put(prefix + std::to_string(i), secretField ? withPasswordField(entry, sealText) : entry);
    }
    put(countKey, std::to_string(count));
}

} // namespace

bool PutINIDBData()
{
    TestSettings& s = testSettings();
    const std::string activity = "saving to ";
    auto failure = [](const std::string& act, int number, const std::string& description) {
        return detail::failWithBox({"PutINIDBData:",
                                    "An error occurred while " + act + " the test Parameter Table" +
                                        " to save the initialization data.",
                                    std::string("Table: ") + kTable, detail::errorCodeLine(number),
                                    detail::errorMessageLine(description)},
                                   &ini());
    };
    auto rollback = [] {
        try {
            workspace().rollback();
        } catch (const dao::DaoError&) {
        }
    };

    try {
        ini().close();
        ini() = database().openRecordset(kTable, dao::RecordsetType::Table);
        // One transaction for the whole set: a list count never disagrees with its entries.
        workspace().beginTrans();
    } catch (const dao::DaoError& e) {
        return failure("opening", e.number, e.description);
    }

    try {
        for (const Key& key : keys()) {
            const std::string name = key.name;
            if (const auto* t = std::get_if<Text>(&key.kind)) {
                if (t->member == &TestSettings::EMail && s.NoEMail) {
                    put(name, "");
                    continue;
                }
                const std::string& value = s.*(t->member);
                put(name, t->secret ? sealText(value) : value);
            } else if (const auto* f = std::get_if<Flag>(&key.kind)) {
                if (!PutINIBoolean(name, s.*(f->member)))
                    throw ItemFailed{};
                if (f->member == &TestSettings::UseProxy)
                    s.proxyInUse = s.UseProxy;
            } else if (const auto* n = std::get_if<Number>(&key.kind)) {
                put(name, std::to_string(s.*(n->member)));
            } else {
                const auto& l = std::get<List>(key.kind);
                saveList(name, l.prefix, s.*(l.member), l.secretField);
            }
        }
        workspace().commitTrans();
    } catch (const ItemFailed&) {
        rollback(); // the database is closed already; this only ends the workspace's transaction
        return false;
    } catch (const BadNumber&) {
        rollback();
        return failure(activity, kTypeMismatch, kTypeMismatchText);
    } catch (const dao::DaoError& e) {
        rollback();
        return failure(activity, e.number, e.description);
    }

    try {
        ini().close();
    } catch (const dao::DaoError& e) {
        return failure("closing", e.number, e.description);
    }
    return true;
}

} // namespace linktest
