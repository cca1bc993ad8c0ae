#pragma once
// Common ground of the test database tests: a fresh program state, a scratch folder per test, the
// program-wide values pointed into it, a recording prompter, and the database closed again afterwards.
#include "RecordingPrompter.h"
#include "linktest/testdb/ProgramState.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace linktest::testing {

class TestDbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::current_path() / "scratch" /
                (std::string(info->test_suite_name()) + "." + info->name());
        ResetProgramState();
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ProgramValues& pv = program();
        pv.programFolder = m_dir.string();
        pv.writableFolder = m_dir.string();
        pv.dataFolder = m_dir.string();
        pv.databaseFolder = (m_dir / "database").string();
        pv.databasePath = path("test.mdb");
    }

    void TearDown() override
    {
        setBeforeAppendTableHook({});
        ResetProgramState();
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    static bool exists(const std::string& p) { return std::filesystem::exists(p); }

    static std::string readFile(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Creates a database at `p` and closes it again.
    void makeDatabase(const std::string& p)
    {
        program().databasePath = p;
        ASSERT_TRUE(CreateDataBase());
        ASSERT_TRUE(CloseDataBase());
    }

    RecordingPrompter prompter;
    std::filesystem::path m_dir;
};

} // namespace linktest::testing
