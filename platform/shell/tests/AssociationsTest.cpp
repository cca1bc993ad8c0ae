#include "platform/shell/Associations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

fs::path scratch()
{
    fs::path dir = fs::current_path() / "assoc_tree";
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void write(const fs::path& p, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(p, std::ios::binary) << text;
    ::chmod(p.c_str(), mode);
}

} // namespace

TEST(Associations, XdgMimeAnswersAreReadFromItsOutput)
{
    const fs::path dir = scratch();
    // A stand-in xdg-mime: the type by name ending, the default application of one type only.
    write(dir / "xdg-mime",
          "#!/bin/sh\n"
          "if [ \"$2\" = filetype ]; then case \"$3\" in *.pdf) echo application/pdf;; *) echo text/plain;; "
          "esac;"
          " exit 0; fi\n"
          "if [ \"$3\" = application/pdf ]; then echo 'viewer.desktop'; fi\n",
          0755);
    const std::string path =
        dir.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(shell::mimeTypeOf("/x/a b;$(true).pdf"), "application/pdf");
    EXPECT_EQ(shell::defaultApplicationFor("application/pdf"), "viewer.desktop");
    EXPECT_EQ(shell::defaultApplicationFor("text/plain"), "");
    EXPECT_EQ(shell::defaultApplicationFor(""), "");
    ::setenv("PATH", old.c_str(), 1);
}

TEST(Associations, AHangingHelperIsKilledAtItsTimeLimit)
{
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(shell::readProgramOutput({"sleep", "20"}, out, 200));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(shell::readProgramOutput({"echo", "a b"}, out));
    EXPECT_EQ(out, "a b\n");
    EXPECT_FALSE(shell::readProgramOutput({"no-such-helper-anywhere"}, out));
}

TEST(Associations, ProgramsScriptsAndLaunchersAreNeverOpened)
{
    const fs::path dir = scratch();
    struct Case
    {
        const char* name;
        std::string content;
        mode_t mode;
        const char* mime;
        bool launchable;
    };
    const Case cases[] = {
        {"notes.txt", "hello", 0644, "text/plain", false},
        {"report.pdf", "%PDF-1.4", 0644, "application/pdf", false},
        {"tool", "hello", 0755, "text/plain", true},                 // execute permission
        {"script.txt", "#!/bin/sh\necho", 0644, "text/plain", true}, // starts like a script
        {"prog.dat",
         "\x7f"
         "ELF....",
         0644, "application/octet-stream", true},
        {"setup.txt", "MZ\x90", 0644, "text/plain", true},
        {"run.BAT", "echo", 0644, "text/plain", true},
        {"app.desktop", "[Desktop Entry]", 0644, "", true},
        {"do.sh", "echo", 0644, "", true},
        {"noext", "just text", 0644, "application/x-shellscript", true},
        {"page.htm", "<p>", 0644, "text/x-script.python", true},
    };
    for (const Case& c : cases) {
        write(dir / c.name, c.content, c.mode);
        EXPECT_EQ(shell::isLaunchable((dir / c.name).string(), c.mime), c.launchable) << c.name;
    }
    EXPECT_TRUE(shell::isLaunchable((dir / "missing.txt").string(), "text/plain"));
    EXPECT_TRUE(shell::isLaunchable(dir.string(), ""));
    fs::remove_all(dir);
}
