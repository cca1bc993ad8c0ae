#include "platform/registry/Store.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace registry;

namespace {

std::string scratch(const std::string& name)
{
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char kKey[] = "Software\\Brenvik Software Inc.\\QV32\\Options";

} // namespace

TEST(Hive, EveryValueTypeSurvivesTheTextForm)
{
    Hive h("HKEY_CURRENT_USER");
    const std::vector<std::pair<std::string, Value>> cases = {
        {"Plain", Value::string("text with \"quotes\" and a \\ backslash")},
        {"Empty", Value::string("")},
        {"Lines", Value::string("two\r\nlines\tand tab")},
        {"Count", Value::dword(0xdeadbeef)},
        {"Filter", Value::binary(std::string("\x00\x01\xff\x80\x00\x00\x00\x7f", 8))},
        {"NoBytes", Value::binary("")},
        {"Wide", Value{Type::Qword, std::string(8, '\x11')}},
        {"", Value::string("default value")},
    };
    for (const auto& [name, v] : cases)
        h.set(kKey, name, v);
    h.set("", "AtRoot", Value::dword(1));
    EXPECT_FALSE(h.set("Bad\nKey", "x", Value::dword(1)));
    EXPECT_FALSE(h.set(kKey, "bad\rname", Value::dword(1)));
    std::string text = h.serialize();
    Hive back = Hive::parse(text.data(), text.size(), "HKEY_CURRENT_USER");
    EXPECT_TRUE(back.problems().empty()) << text;
    for (const auto& [name, v] : cases) {
        const Value* got = back.find(kKey, name);
        ASSERT_NE(got, nullptr) << name;
        EXPECT_EQ(*got, v) << name;
    }
    EXPECT_NE(back.find("", "atroot"), nullptr);
    EXPECT_NE(back.find("software\\BRENVIK software inc.\\qv32\\options", "count"), nullptr);
    EXPECT_EQ(back.serialize(), text);
}

TEST(Hive, ReadsExportFormsAndSkipsDamagedLines)
{
    const std::string text = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                             "; a comment\r\n"
                             "[HKEY_CURRENT_USER\\A]\r\n"
                             "\"Long\"=hex:01,02,\\\r\n"
                             "  03,04\r\n"
                             "\"Bad\"=dword:xyz\r\n"
                             "\"Good\"=dword:0000002a\r\n"
                             "garbage line\r\n"
                             "[HKEY_LOCAL_MACHINE\\Other]\r\n"
                             "\"Stray\"=\"x\"\r\n"
                             "[HKEY_CURRENT_USER\\A\\B]\r\n"
                             "@=\"d\"\r\n"
                             "\"Gone\"=\"x\"\r\n"
                             "\"Gone\"=-\r\n";
    Hive h = Hive::parse(text.data(), text.size(), "HKEY_CURRENT_USER");
    EXPECT_EQ(h.find("A", "Long")->data, std::string("\x01\x02\x03\x04"));
    EXPECT_EQ(h.find("A", "Good")->asDword(), 42u);
    EXPECT_EQ(h.find("A", "Bad"), nullptr);
    EXPECT_EQ(h.find("A\\B", "")->data, "d");
    EXPECT_EQ(h.find("A\\B", "Gone"), nullptr);
    EXPECT_EQ(h.subKeyNames("A"), std::vector<std::string>{"B"});
    ASSERT_EQ(h.problems().size(), 4u);
    EXPECT_NE(h.problems()[0].find("line 7"), std::string::npos);

    const std::string notReg = "[HKEY_CURRENT_USER\\A]\n\"Good\"=dword:00000001\n";
    Hive none = Hive::parse(notReg.data(), notReg.size(), "HKEY_CURRENT_USER");
    EXPECT_EQ(none.find("A", "Good"), nullptr);
    EXPECT_EQ(none.problems().size(), 1u);
}

TEST(Store, ValuesKeepTheirTypes)
{
    Store s(scratch("types/user.reg"), "HKEY_CURRENT_USER");
    ASSERT_TRUE(s.setString(kKey, "Text", "42"));
    ASSERT_TRUE(s.setDword(kKey, "Number", 42));
    ASSERT_TRUE(s.setBinary(kKey, "Bytes", std::string(8, '\0')));
    EXPECT_EQ(s.string(kKey, "Text"), "42");
    EXPECT_FALSE(s.dword(kKey, "Text"));
    EXPECT_FALSE(s.binary(kKey, "Text"));
    EXPECT_EQ(s.dword(kKey, "Number"), 42u);
    EXPECT_FALSE(s.string(kKey, "Number"));
    EXPECT_EQ(s.binary(kKey, "Bytes")->size(), 8u);
    EXPECT_FALSE(s.dword(kKey, "Missing"));

    // A second store on the same file sees the writes, and its own writes keep the first's.
    Store other(s.filePath(), "HKEY_CURRENT_USER");
    ASSERT_TRUE(other.removeValue(kKey, "Text"));
    EXPECT_FALSE(s.string(kKey, "Text"));
    EXPECT_EQ(s.dword(kKey, "Number"), 42u);

    Store ro(s.filePath(), "HKEY_CURRENT_USER", true);
    EXPECT_FALSE(ro.setDword(kKey, "Number", 1));
    EXPECT_EQ(s.dword(kKey, "Number"), 42u);
}

TEST(Store, AnUpdateThatChangesNothingLeavesTheFileAlone)
{
    Store s(scratch("unchanged/user.reg"), "HKEY_CURRENT_USER");
    ASSERT_TRUE(s.setString(kKey, "Text", "same"));
    struct stat before
    {
    };
    ASSERT_EQ(::stat(s.filePath().c_str(), &before), 0);
    // The same value again, and a removal of what is not there: the file keeps its inode (no new file was
    // renamed over it) and its content.
    ASSERT_TRUE(s.setString(kKey, "Text", "same"));
    ASSERT_TRUE(s.removeValue(kKey, "Missing"));
    struct stat after
    {
    };
    ASSERT_EQ(::stat(s.filePath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(s.string(kKey, "Text"), "same");
    // A real change is written, and another store on the file sees it.
    ASSERT_TRUE(s.setString(kKey, "Text", "new"));
    ASSERT_EQ(::stat(s.filePath().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(Store(s.filePath(), "HKEY_CURRENT_USER").string(kKey, "Text"), "new");
}

TEST(Store, DamagedFileReadsAsMissingWithOneMessageAndIsKept)
{
    std::vector<std::string> warnings;
    setWarningHandler([&](const std::string& w) { warnings.push_back(w); });
    const std::string path = scratch("damaged.reg");
    const std::string damaged = std::string("\x00\x01garbage\xff\n\"x\"=dword:1\n", 20);
    writeText(path, damaged);
    Store s(path, "HKEY_CURRENT_USER");
    EXPECT_FALSE(s.dword(kKey, "x"));
    EXPECT_FALSE(s.string(kKey, "y"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(path), std::string::npos);

    ASSERT_TRUE(s.setDword(kKey, "x", 7));
    EXPECT_EQ(readText(path + ".damaged"), damaged);
    EXPECT_EQ(Store(path, "HKEY_CURRENT_USER").dword(kKey, "x"), 7u);

    // A second damage keeps its own copy beside the first.
    writeText(path, "broken again");
    EXPECT_FALSE(s.dword(kKey, "x"));
    ASSERT_TRUE(s.setDword(kKey, "x", 8));
    EXPECT_EQ(readText(path + ".damaged"), damaged);
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_EQ(std::system(("grep -qx 'broken again' " + path + ".damaged-*").c_str()), 0);
    setWarningHandler(nullptr);
}

TEST(Store, HivePathsFollowTheEnvironment)
{
    setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
    unsetenv("REGISTRY_USER_HIVE");
    EXPECT_EQ(userHivePath(), "/x/cfg/winreg/HKEY_CURRENT_USER.reg");
    setenv("REGISTRY_USER_HIVE", "/y/u.reg", 1);
    EXPECT_EQ(userHivePath(), "/y/u.reg");
    setenv("REGISTRY_MACHINE_HIVE", "/y/m.reg", 1);
    EXPECT_EQ(machineHivePath(), "/y/m.reg");
    unsetenv("REGISTRY_USER_HIVE");
    unsetenv("REGISTRY_MACHINE_HIVE");
}

// Two writer processes and a reader process on one file: every increment survives (the lock) and the
// reader never parses a torn or mixed file (the atomic rewrite).
TEST(Store, TwoProcessesWritingNeverTearTheFile)
{
    const std::string path = scratch("shared/user.reg");
    const int kWriters = 2, kRounds = 150;
    const std::string big(3000, 'b');
    {
        Store init(path, "HKEY_CURRENT_USER");
        ASSERT_TRUE(init.setDword(kKey, "Counter", 0));
    }
    std::vector<pid_t> kids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Store s(path, "HKEY_CURRENT_USER");
            for (int i = 0; i < kRounds; ++i) {
                bool ok = s.update([&](Hive& h) {
                    uint32_t n = h.find(kKey, "Counter")->asDword().value();
                    h.set(kKey, "Counter", Value::dword(n + 1));
                    // Head and tail carry the same number, so a mixed file shows.
                    h.set(kKey, "Head", Value::string(std::to_string(n + 1)));
                    h.set(kKey + std::string("\\W") + std::to_string(w), "Blob", Value::string(big));
                    h.set("Tail", "Tail", Value::string(std::to_string(n + 1)));
                });
                if (!ok)
                    _exit(2);
            }
            _exit(0);
        }
        kids.push_back(pid);
    }
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        for (int i = 0; i < 400; ++i) {
            std::string text = readText(path);
            Hive h = Hive::parse(text.data(), text.size(), "HKEY_CURRENT_USER");
            if (!h.problems().empty())
                _exit(3);
            const Value* head = h.find(kKey, "Head");
            const Value* tail = h.find("Tail", "Tail");
            if ((head == nullptr) != (tail == nullptr) || (head && head->data != tail->data))
                _exit(4);
        }
        _exit(0);
    }
    kids.push_back(reader);
    for (pid_t k : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(k, &status, 0), k);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    Store s(path, "HKEY_CURRENT_USER");
    EXPECT_EQ(s.dword(kKey, "Counter"), static_cast<uint32_t>(kWriters * kRounds));
    EXPECT_EQ(s.string("Tail", "Tail"), std::to_string(kWriters * kRounds));
}
