// The settings store against a real test database, and the sealing of the passwords it keeps.
#include "linktest/testdb/TestSettings.h"
#include "TestDbFixture.h"
#include "linktest/testdb/SealedSecrets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace linktest::testing {
namespace {

// Each test starts with default settings in memory and an open, newly made database in which no
// setting is stored yet; PutINIDBData or store has to put the first ones there.
class TestSettingsTest : public TestDbFixture
{
protected:
    void SetUp() override
    {
        TestDbFixture::SetUp();
        // Has to follow the base SetUp, whose reset would undo it and which sets the scratch
        // folder that the default ReportDir lies in.
        SetConfigDefaults();
        ASSERT_TRUE(CreateDataBase());
    }

    // Every stored key and value.
    std::map<std::string, std::string> stored()
    {
        // Reads the table directly instead of through the settings routines, so a mistake shared
        // by saving and loading cannot hide itself.
        std::map<std::string, std::string> m;
        dao::Recordset rs = database().openRecordset("select * from INITable", dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            m[rs.field("ItemKey").toText()] = rs.field("ItemValue").toText();
        return m;
    }

    // Places a raw text under a key, past the settings routines, so that a test can hold values a
    // save would not write.
    void store(const std::string& key, const std::string& value)
    {
        // ItemKey is the primary key, so a row already stored under it must go before the new one
        // can be added.
        database().execute("delete from INITable where [ItemKey] = ?", {dao::Value(key)});
        dao::Recordset rs = database().openRecordset("INITable", dao::RecordsetType::Table);
        rs.addNew();
        rs.setField("ItemKey", key);
        rs.setField("ItemValue", value);
        rs.update();
    }

    // The close is what makes this a real reopening: OpenDataBase alone keeps the connection when
    // the path has not changed.
    void reopen()
    {
        ASSERT_TRUE(CloseDataBase());
        ASSERT_TRUE(OpenDataBase());
    }
};

TEST_F(TestSettingsTest, DefaultsAreStoredInTheirTextForms)
{
    testSettings().TestName = "Site";
    ASSERT_TRUE(PutINIDBData());
    auto m = stored();
    const std::map<std::string, std::string> expected{
        {"TestName", "Site"},    {"RunStarted", ""},         {"Minutes", "0"},
        {"FTP", "False"},        {"HTMLReport", "True"},     {"SortPage", "True"},
        {"SortError", "False"},  {"SeparateReport", "True"}, {"ReportDir", m_dir.string() + "/Reports"},
        {"ReportMulti", "True"}, {"Retries", "2"},           {"WaitConnect", "30"},
        {"WaitResponse", "30"},  {"NoSpeedLimit", "True"},   {"MaxPerMin", "12"},
        {"TestCount", "0"},      {"SkipCount", "0"},         {"IDPWCount", "0"},
        {"DontProxyCount", "0"}, {"UseProxy", "False"},      {"ProxyPassword", ""},
        {"EMail", ""},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(m[key], value) << key;
    EXPECT_EQ(m.size(), 49u);
}

// Saves one value of each kind, wipes the settings in memory, reopens the file and loads them
// again. Between the two halves it looks at the raw rows, because a password must be unreadable
// there and yet come back whole.
TEST_F(TestSettingsTest, RoundTripOfEveryKind)
{
    TestSettings& s = testSettings();
    s.TestName = "Round trip";
    s.RunStarted = "21.12.2026 03:00";
    s.Hours = 27;
    s.Minutes = 3;
    s.WAIS = true;
    s.SortPage = false;
    s.SortError = true;
    s.Retries = 0;
    s.WaitConnect = 5;
    s.NoSpeedLimit = false;
    s.MaxPerMin = 20;
    s.EMail = "me@example.test";
    s.UseProxy = true;
    s.ProxyServer = "proxy.test:3128";
    s.ProxyUserID = "pu";
    s.ProxyPassword = "proxy secret";
    // An entry has three parts divided by commas, and the third is the password, which is sealed
    // for storage. In the second entry it is empty.
    s.URLTest = {"http://a.test/,me,c2VjcmV0", "http://b.test/,,"};
    s.URLSkip = {"http://a.test/private%2Cx/"};
    s.URLIDPW = {"http://a.test/members/,id,cGFzcw=="};
    s.DontProxy = {"intra.test", "10.0.0.1:8080"};
    // A full copy is needed because s refers to the program-wide settings, which are wiped before
    // the load.
    const TestSettings saved = s;
    ASSERT_TRUE(PutINIDBData());
    EXPECT_TRUE(s.proxyInUse);

    auto m = stored();
    EXPECT_TRUE(IsSealedSecret(m["ProxyPassword"]));
    // Searching backwards from position 0 can only match at the start, so 0 means the stored text
    // begins this way: address and user stay readable, and the ~1 of a sealed text follows.
    EXPECT_EQ(m["URLTest0"].rfind("http://a.test/,me,~1", 0), 0u);
    // With no password there is nothing to seal, and the entry is stored as it stands.
    EXPECT_EQ(m["URLTest1"], "http://b.test/,,");
    EXPECT_EQ(m["URLIDPW0"].find("cGFzcw=="), std::string::npos);
    EXPECT_EQ(m["DontProxy1"], "10.0.0.1:8080");
    for (const auto& [key, value] : m)
        EXPECT_EQ(value.find("proxy secret"), std::string::npos) << key;

    // Whatever matches after this must have come from the file and cannot be left over in memory.
    s = TestSettings{};
    reopen();
    ASSERT_TRUE(GetINIDBData());
    EXPECT_EQ(s.TestName, saved.TestName);
    EXPECT_EQ(s.RunStarted, saved.RunStarted);
    EXPECT_EQ(s.Hours, 27);
    EXPECT_EQ(s.Minutes, 3);
    EXPECT_TRUE(s.WAIS);
    EXPECT_FALSE(s.SortPage);
    EXPECT_TRUE(s.SortError);
    EXPECT_EQ(s.Retries, 0);
    EXPECT_EQ(s.WaitConnect, 5);
    EXPECT_EQ(s.MaxPerMin, 20);
    EXPECT_EQ(s.EMail, saved.EMail);
    EXPECT_TRUE(s.proxyInUse);
    EXPECT_EQ(s.ProxyServer, saved.ProxyServer);
    EXPECT_EQ(s.ProxyPassword, "proxy secret");
    EXPECT_EQ(s.URLTest, saved.URLTest);
    EXPECT_EQ(s.URLSkip, saved.URLSkip);
    EXPECT_EQ(s.URLIDPW, saved.URLIDPW);
    EXPECT_EQ(s.DontProxy, saved.DontProxy);
    EXPECT_TRUE(prompter.boxes.empty());
    // The load leaves INITable closed again, although the database stays open.
    EXPECT_FALSE(runTables().INITable.isOpen());
}

TEST_F(TestSettingsTest, StoredTextsAreReadByTheirRules)
{
    // A database that lacks every key, then hand-made values.
    testSettings().Retries = 9;
    testSettings().HTMLReport = true;
    ASSERT_TRUE(GetINIDBData());
    // A missing key does not keep the value in memory: the 9 becomes 0 and the flag turns false.
    EXPECT_EQ(testSettings().Retries, 0);
    EXPECT_FALSE(testSettings().HTMLReport);
    // The rate is an exception among the numbers: when it is missing it reads as 12, not as 0.
    EXPECT_EQ(testSettings().MaxPerMin, 12);
    EXPECT_EQ(testSettings().WaitConnect, 1); // 0 would wait for ever: read as 1

    // Only the word true counts as set, in upper or lower case; every other text, even yes or 1,
    // reads as false.
    struct Flag
    {
        std::string text;
        bool value;
    } flags[] = {{"TRUE", true}, {"tRuE", true}, {"yes", false}, {"1", false}, {"", false}};
    for (const Flag& f : flags) {
        store("Warn", f.text);
        ASSERT_TRUE(GetINIDBData());
        EXPECT_EQ(testSettings().Warn, f.value) << f.text;
    }

    // An unreadable rate quietly becomes 12, and a negative wait is raised to 1. Not all numbers
    // are so lenient: the same kind of text under Retries, further down, fails the load.
    store("MaxPerMin", "twelve");
    store("NoSpeedLimit", "False");
    store("WaitResponse", "-4");
    ASSERT_TRUE(GetINIDBData());
    EXPECT_EQ(testSettings().MaxPerMin, 12);
    EXPECT_EQ(testSettings().WaitResponse, 1);

    // Entries beyond the count are never read.
    store("SkipCount", "1");
    store("URLSkip0", "http://a.test/");
    store("URLSkip1", "http://stale.test/");
    ASSERT_TRUE(GetINIDBData());
    EXPECT_EQ(testSettings().URLSkip, std::vector<std::string>{"http://a.test/"});

    store("NoEMail", "True");
    store("EMail", "old@example.test");
    // Neither this address nor the stored one survives the load, because NoEMail overrides both.
    testSettings().EMail = "kept@example.test";
    ASSERT_TRUE(GetINIDBData());
    EXPECT_EQ(testSettings().EMail, "");

    // A word where a number is needed ends the load with error 13, a false result and a single
    // box.
    store("Retries", "two");
    EXPECT_FALSE(GetINIDBData());
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.lines(), (std::vector<std::string>{
                                    "GetINIDBData: An error occurred while retrieving from the "
                                    "test Parameter Table to get the initialization data.",
                                    "Table: INITable", "Error code: 13", "Error message: Type mismatch"}));
}

// Loading stops at the stored count, so leftover rows would not show in the settings. The test
// therefore looks at the keys themselves after five entries shrink to two, three to none, and one
// grows to two.
TEST_F(TestSettingsTest, ShorterListsLeaveNoStaleEntries)
{
    TestSettings& s = testSettings();
    s.URLTest = {"http://1.test/,,", "http://2.test/,,", "http://3.test/,,", "http://4.test/,,",
                 "http://5.test/,,"};
    s.URLSkip = {"http://s.test/"};
    s.DontProxy = {"a.test", "b.test", "c.test"};
    ASSERT_TRUE(PutINIDBData());
    s.URLTest.resize(2);
    s.DontProxy.clear();
    s.URLSkip = {"http://s.test/", "http://t.test/"};
    ASSERT_TRUE(PutINIDBData());
    auto m = stored();
    EXPECT_EQ(m["TestCount"], "2");
    EXPECT_TRUE(m.count("URLTest1"));
    // URLTest2 is the first entry beyond the new count of 2, and URLTest4 the last of the earlier
    // five.
    EXPECT_FALSE(m.count("URLTest2") || m.count("URLTest4"));
    EXPECT_EQ(m["DontProxyCount"], "0");
    EXPECT_FALSE(m.count("DontProxy0"));
    EXPECT_EQ(m["SkipCount"], "2");

    s.NoEMail = true;
    s.EMail = "me@example.test";
    ASSERT_TRUE(PutINIDBData());
    // NoEMail empties only the stored address; the one in memory stays as the user gave it.
    EXPECT_EQ(stored()["EMail"], "");
    EXPECT_EQ(s.EMail, "me@example.test");
}

// A save is all or nothing. When one item is refused, the name and the shortened list written
// before it must be undone as well.
TEST_F(TestSettingsTest, AFailedSaveLeavesTheStoredSetAsItWas)
{
    TestSettings& s = testSettings();
    s.URLTest = {"http://1.test/,,", "http://2.test/,,", "http://3.test/,,"};
    ASSERT_TRUE(PutINIDBData());
    const auto before = stored();

    s.TestName = "changed";
    s.URLTest = {"http://1.test/,,"};
    s.DontProxy = {std::string(300, 'h')}; // does not fit: the save fails after the other lists
    EXPECT_FALSE(PutINIDBData());
    ASSERT_EQ(prompter.boxes.size(), 1u);
    // A key not stored yet is inserted, so the insert reports it.
    EXPECT_EQ(prompter.lines()[0],
              "InsertIntoINI: An error occurred while inserting an item in the test Parameter Table");
    // The failed save closes the database and leaves no transaction open, so it has to be opened
    // again before the rows can be read.
    EXPECT_FALSE(program().databaseOpen);
    EXPECT_EQ(workspace().transactionLevel(), 0);
    ASSERT_TRUE(OpenDataBase());
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(SettingsEntryFits(std::string(300, 'h'), false));
    // The address and user part has 18 characters. With 100 more the entry fits even when sealed.
    // With 200 more it would be 218 as plain text, still below 255, but the flag makes the
    // password count at its longer sealed length.
    EXPECT_TRUE(SettingsEntryFits("http://a.test/,me," + std::string(100, 'p'), true));
    EXPECT_FALSE(SettingsEntryFits("http://a.test/,me," + std::string(200, 'p'), true));
}

// Ends the process at the box that sealing without a key shows (any other box: exit status 4).
class DyingPrompter : public Prompter
{
public:
    MsgAnswer ask(const std::string& text, MsgIcon, MsgButtons, const std::string&, MsgAnswer) override
    {
        // Ends the process without destructors, rollback or close, which leaves the file much as a
        // kill would.
        _exit(text.find("could not be stored protected") != std::string::npos ? 0 : 4);
    }
};

// The program killed half-way through a save: the stored set is the one before the save.
TEST_F(TestSettingsTest, KilledDuringASaveKeepsTheEarlierSet)
{
    TestSettings& s = testSettings();
    s.TestName = "before";
    s.URLTest = {"http://1.test/,,", "http://2.test/,,", "http://3.test/,,"};
    ASSERT_TRUE(PutINIDBData());
    const auto before = stored();
    // Closed before the fork so that the child opens a connection of its own and does not work
    // through one inherited from its parent.
    ASSERT_TRUE(CloseDataBase());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // From here on the child changes only its own copy of the program's memory and
        // environment; the two processes share nothing but the file.
        DyingPrompter dying;
        setPrompter(&dying);
        // No key can be made here, so sealing the proxy password (late in the save, after the
        // name and the lists) asks for a box, and the box ends the process.
        setenv("XDG_CONFIG_HOME", "/dev/null/none", 1);
        if (!OpenDataBase())
            _exit(2);
        s.TestName = "after";
        s.URLTest = {"http://9.test/,,"};
        s.ProxyPassword = "pw";
        PutINIDBData();
        // Reached only if the save returned. The status tells the parent which way it went: 0 for
        // the expected box, 2 for a failed open, 3 for no box and 4 for a different one.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only when the process ended by exiting and not by a signal, so
    // this check comes first.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // The first open after the child's death; the unfinished save must have no effect from here
    // on.
    ASSERT_TRUE(OpenDataBase());
    EXPECT_EQ(stored(), before);
    ASSERT_TRUE(GetINIDBData());
    EXPECT_EQ(s.TestName, "before");
    EXPECT_EQ(s.URLTest.size(), 3u);
}

TEST_F(TestSettingsTest, SingleItemsAndDefaultsCarriedOver)
{
    ASSERT_TRUE(OpenAllTables());
    // A starting text that must be overwritten: a missing key counts as success and gives an empty
    // value.
    std::string v = "x";
    ASSERT_TRUE(RetrieveFromINI("Nothing", v));
    EXPECT_EQ(v, "");
    ASSERT_TRUE(UpdateINI("RunFinished", "today"));
    // The key is found whatever its case, here written in small letters.
    ASSERT_TRUE(RetrieveFromINI("runfinished", v));
    EXPECT_EQ(v, "today");
    // Deleting a key that is not there is no error either.
    ASSERT_TRUE(DeleteFromINI("Nothing"));
    ASSERT_TRUE(DeleteFromINI("RunFinished"));
    ASSERT_TRUE(RetrieveFromINI("RunFinished", v));
    EXPECT_EQ(v, "");
    // Starts as true, so the false checked below can only come from the stored value.
    bool flag = true;
    ASSERT_TRUE(PutINIBoolean("Warn", false));
    ASSERT_TRUE(GetINIBoolean("Warn", flag));
    EXPECT_FALSE(flag);

    // One character more than the 40 that ItemKey holds. The failure also closes the database,
    // which the rest of the test does not need.
    EXPECT_FALSE(InsertIntoINI(std::string(41, 'k'), "v"));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.lines()[0],
              "InsertIntoINI: An error occurred while inserting an item in the test Parameter Table");
    EXPECT_FALSE(program().databaseOpen);

    TestSettings& s = testSettings();
    s.TestName = "Old";
    s.Skipped = true;
    s.ProxyServer = "p.test";
    s.ProxyPassword = "pw";
    s.Retries = 7;
    s.URLTest = {"http://x.test/,,"};
    // Puts retries and lists back to their defaults but keeps the test name, the Skipped flag and
    // the proxy's server and password.
    SetConfigDefaults();
    EXPECT_EQ(s.TestName, "Old");
    EXPECT_TRUE(s.Skipped);
    EXPECT_EQ(s.ProxyServer, "p.test");
    EXPECT_EQ(s.ProxyPassword, "pw");
    EXPECT_EQ(s.Retries, 2);
    EXPECT_TRUE(s.URLTest.empty());
}

TEST_F(TestSettingsTest, SealedPasswords)
{
    std::filesystem::remove(SecretKeyPath()); // the user's first password makes the key
    std::string sealed, clear;
    ASSERT_TRUE(SealSecret("", sealed));
    EXPECT_EQ(sealed, "");
    ASSERT_TRUE(SealSecret("pässword", sealed));
    EXPECT_TRUE(IsSealedSecret(sealed));
    // Lengths are counted in bytes, so the accented letter counts as two in UTF-8.
    EXPECT_EQ(sealed.size(), SealedLength(std::string("pässword").size()));
    ASSERT_TRUE(OpenSecret(sealed, clear));
    EXPECT_EQ(clear, "pässword");
    std::string again;
    ASSERT_TRUE(SealSecret("pässword", again));
    EXPECT_NE(again, sealed); // a fresh nonce each time
    // The longest password allowed must still fit a 255-character field once it is sealed.
    ASSERT_TRUE(SealSecret(std::string(kMaxSealablePassword, 'p'), again));
    EXPECT_LE(again.size(), 255u);

    // The word struct is required because stat is also the name of the function called below.
    struct stat st
    {
    };
    ASSERT_EQ(stat(SecretKeyPath().c_str(), &st), 0);
    // The mask drops the file type bits; what is left must allow reading and writing to the owner
    // and nothing to anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A text without the mark of a sealed one is handed back unchanged and counts as success.
    ASSERT_TRUE(OpenSecret("readable", clear));
    EXPECT_EQ(clear, "readable");

    // Another user's key: every sealed value reads empty, and the user is told once.
    testSettings().ProxyPassword = "proxy";
    testSettings().URLTest = {"http://a.test/,me,c2VjcmV0"};
    ASSERT_TRUE(PutINIDBData());
    std::filesystem::remove(SecretKeyPath());
    // The temporary stream closes at the end of this statement, so the replaced key is on disk
    // before the settings are loaded.
    std::ofstream(SecretKeyPath()) << std::string(32, 'k');
    ASSERT_TRUE(GetINIDBData());
    EXPECT_EQ(testSettings().ProxyPassword, "");
    // Only the password part is lost; address and user remain.
    EXPECT_EQ(testSettings().URLTest, std::vector<std::string>{"http://a.test/,me,"});
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::Exclamation);
    EXPECT_FALSE(OpenSecret(sealed, clear));
    // The variable still held the text of the earlier success, so a failed opening has to empty
    // it.
    EXPECT_EQ(clear, "");
    EXPECT_EQ(prompter.boxes.size(), 1u);

    // A damaged sealed text reads empty too, never as itself.
    EXPECT_FALSE(OpenSecret("~1AAAA", clear));
    // The text above is well-formed base64 but far too short; this one has a blank and an
    // exclamation mark, which base64 does not use. Both must be refused.
    EXPECT_FALSE(OpenSecret("~1not base64!", clear));
    EXPECT_EQ(clear, "");
}

} // namespace
} // namespace linktest::testing
