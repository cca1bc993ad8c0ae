/*
 * Rewraps text by gathering input lines into one pending paragraph and writing lines from its
 * front as soon as it reaches the column limit. ReformatToColumns splits the input and feeds the
 * Reformatter, which keeps the pending text and the paragraph's indent between calls. The
 * remainder is written only by an empty line or by End(), so End() must follow the last Line().
 */
#include "searchtool/engine/run/ReplacePasses.h"

#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/files/RunFiles.h"

#include <string>
#include <vector>

namespace searchtool {

namespace {

using ascii::isSpace;

void trimRight(std::string& s)
{
    while (!s.empty() && isSpace(s.back()))
        s.pop_back();
}

void trimLeft(std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    s.erase(0, i);
}

class Reformatter
{
public:
    Reformatter(CDownLoadFile& out, std::string_view d, long n) : m_out(out), m_d(d), m_n(n) {}

    void Line(std::string l)
    {
        if (l.empty()) {
            Write(m_p);
            Write("");
            m_p.clear();
            m_start = true;
            return;
        }
        if (m_start) {
            std::size_t i = 0;
            while (i < l.size() && IsDelimiter(l[i]))
                ++i;
            m_indent = l.substr(0, i);
            // A line of nothing but delimiters does not begin a paragraph: m_start stays true and
            // the next line sets the indent anew.
            if (i == l.size()) {
                Write(m_p);
                Write(l);
                m_p.clear();
                return;
            }
            trimRight(l);
            m_p = l;
            m_start = false;
        } else {
            std::size_t i = 0;
            while (i < l.size() && IsDelimiter(l[i]))
                ++i;
            l.erase(0, i);
            trimRight(l);
            // The pending text can be empty in mid-paragraph when Cut() has just written all of
            // it; the indent then has to be put back in front.
            m_p = m_p.empty() ? m_indent + l : m_p + " " + l;
        }
        Cut();
    }

    void End()
    {
        if (!m_p.empty())
            Write(m_p);
    }

private:
    bool IsDelimiter(char c) const { return m_d.find(c) != std::string_view::npos; }

    void Write(const std::string& text)
    {
        m_out.Write(text);
        m_out.Write("\r\n", 2);
    }

    // With a limit of 10 and no indent, "aaaa bbbb cccc" is cut at the blank at index 9: "aaaa
    // bbbb" is written and "cccc" stays pending.
    void Cut()
    {
        // A limit below 1 counts as 1, so that the unsigned n - 1 cannot wrap round.
        const std::size_t n = static_cast<std::size_t>(m_n > 0 ? m_n : 1);
        if (m_indent.size() >= n) {
            // The indent leaves no room for a word: cutting would never shorten the paragraph.
            if (m_p.size() >= n) {
                std::string line = m_p;
                trimRight(line);
                Write(line);
                m_p.clear();
            }
            return;
        }
        while (m_p.size() >= n) {
            std::size_t i = n - 1;
            while (i > 0 && !IsDelimiter(m_p[i]))
                --i;
            // No delimiter lies between the indent and the limit, so the cut moves forward to the
            // end of the long word. Cutting inside the indent would take no word off and the loop
            // would not end.
            if (i <= m_indent.size()) {
                i = n - 1;
                while (i < m_p.size() && !IsDelimiter(m_p[i]))
                    ++i;
            }
            std::string line = m_p.substr(0, i);
            trimRight(line);
            Write(line);
            m_p.erase(0, i);
            trimLeft(m_p);
            m_p = m_indent + m_p;
            if (m_p.size() == m_indent.size()) {
                m_p.clear(); // nothing left of the paragraph but its indent
                break;
            }
        }
    }

    CDownLoadFile& m_out;
    std::string_view m_d;
    long m_n;
    std::string m_p;
    std::string m_indent;
    bool m_start = true;
};

} // namespace

bool ReformatToColumns(CDownLoadFile& in, CDownLoadFile& out, std::string_view delimiters, long columns)
{
    try {
        in.SeekToBegin();
        Reformatter r(out, delimiters, columns);
        std::vector<char> buffer(65536);
        std::string line;
        // True while characters follow the last LF, so a text that ends in LF gets no extra empty
        // line.
        bool any = false;
        for (std::size_t got; (got = in.Read(buffer.data(), buffer.size())) > 0;) {
            for (std::size_t i = 0; i < got; ++i) {
                const char c = buffer[i];
                any = true;
                if (c == '\n') {
                    // Looks at the collected line, not the buffer, so a CR LF split between two
                    // reads is still recognized.
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    r.Line(std::move(line));
                    line.clear();
                    any = false;
                } else {
                    line.push_back(c);
                }
            }
        }
        if (any) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            r.Line(std::move(line));
        }
        r.End();
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

} // namespace searchtool
