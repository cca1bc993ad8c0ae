#include "platform/shell/InternetShortcut.h"
#include "platform/shell/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

TEST(InternetShortcut, AMissingSchemeIsGuessedAndAGivenOneKept)
{
    const std::pair<const char*, const char*> cases[] = {
        {"www.brenvik.example", "http://www.brenvik.example"},
        {"WWW.x.org/a", "http://WWW.x.org/a"},
        {"ftp.x.org", "ftp://ftp.x.org"},
        {"info@brenvik.example", "mailto:info@brenvik.example"},
        {"mailto:info@brenvik.example", "mailto:info@brenvik.example"},
        {"https://www.x.org", "https://www.x.org"},
        {"c:\\x", "c:\\x"},
        {"notes", "notes"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(shell::guessProtocol(in), out) << in;
}

TEST(InternetShortcut, TheFileHoldsTheAddressAndAControlCharacterIsRefused)
{
    const fs::path dir = fs::absolute("shortcuts");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "site.url";
    std::ofstream(file) << "old";
    std::string error;
    ASSERT_TRUE(shell::saveInternetShortcut(file.string(), "https://www.x.org/a b", &error)) << error;
    EXPECT_EQ(slurp(file), "[InternetShortcut]\r\nURL=https://www.x.org/a b\r\n");
    EXPECT_FALSE(shell::saveInternetShortcut((dir / "bad.url").string(), "https://x\r\nIconFile=/y", &error));
    EXPECT_FALSE(fs::exists(dir / "bad.url"));
    EXPECT_FALSE(shell::saveInternetShortcut((dir / "none/x.url").string(), "https://x", &error));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1); // no temporary left
}

TEST(InternetShortcut, TheDesktopIsTheUsersOwnSetting)
{
    const fs::path config = fs::absolute("desktopconfig");
    fs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("HOME", "/home/tester", 1);
    std::ofstream(config / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    EXPECT_EQ(shell::desktopFolder(), "/home/tester/Schreibtisch");
    fs::remove(config / "user-dirs.dirs");
    EXPECT_EQ(shell::desktopFolder(), "/home/tester/Desktop");
}
