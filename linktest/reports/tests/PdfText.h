#pragma once
// Reading printed reports back from their PDF files with poppler's tools: the text of each page as
// pdftotext lays it out, every run of blanks made one blank and blank lines dropped; and the pages as
// PNG files for looking at by eye.
//
//   const auto pages = linktest::testing::pdfPageLines("/tmp/report.pdf");
//   EXPECT_EQ(pages[0][0], "Tessaron Link Test Quendal Software");
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace linktest::testing {

// What `command` writes to standard output.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::vector<std::vector<std::string>> pdfPageLines(const std::filesystem::path& pdf)
{
    const std::string text = commandOutput("pdftotext -layout '" + pdf.string() + "' -");
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    auto flush = [&] {
        std::string squeezed;
        for (char c : line) {
            if (c == ' ' && (squeezed.empty() || squeezed.back() == ' '))
                continue;
            squeezed += c;
        }
        while (!squeezed.empty() && squeezed.back() == ' ')
            squeezed.pop_back();
        if (!squeezed.empty())
            pages.back().push_back(squeezed);
        line.clear();
    };
    for (char c : text) {
        if (c == '\n') {
            flush();
        } else if (c == '\f') {
            flush();
            pages.emplace_back();
        } else {
            line += c;
        }
    }
    flush();
    while (!pages.empty() && pages.back().empty())
        pages.pop_back();
    return pages;
}

// Writes the pages of `pdf` as `prefix`-1.png, -2.png ... (pdftoppm at `dpi`).
inline void pdfToPng(const std::filesystem::path& pdf, const std::filesystem::path& prefix, int dpi = 60)
{
    commandOutput("pdftoppm -r " + std::to_string(dpi) + " -png '" + pdf.string() + "' '" + prefix.string() +
                  "'");
}

} // namespace linktest::testing
