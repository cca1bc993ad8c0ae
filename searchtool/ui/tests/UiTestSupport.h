#pragma once
// What the window tests share: one QApplication for a whole test program, a prompter that answers every
// box with its default and remembers the texts, and whole-file read and write for fixtures.
//
// The application is made on first use and kept to the process's end (tearing it down from a static
// destructor would run after Qt's own globals are gone).
//
//   test::app();
//   test::RecordingPrompter prompts;
//   setPrompter(&prompts);
//   test::spit(root / "data/a.txt", "needle\n");
#include "searchtool/ui/Prompter.h"

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace searchtool::test {
inline QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "searchtool_ui_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Answers every box with its default and remembers the texts.
class RecordingPrompter : public Prompter
{
public:
    MsgAnswer ask(const std::string& text, MsgIcon, MsgButtons, MsgAnswer d) override
    {
        texts.push_back(text);
        return d;
    }
    std::vector<std::string> texts;
};

// The whole file as bytes (empty when it cannot be read).
inline std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes `text` as the whole file, making its folders first.
inline void spit(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}
} // namespace searchtool::test
