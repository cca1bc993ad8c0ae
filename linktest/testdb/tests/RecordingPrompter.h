#pragma once
// A scripted prompter for tests: records every box and answers from a script (default answers
// when the script runs out). Installs itself for its lifetime.
#include "linktest/testdb/Prompter.h"

#include <deque>
#include <string>
#include <vector>

namespace linktest::testing {

struct RecordedBox
{
    std::string text;
    MsgIcon icon;
    MsgButtons buttons;
    std::string title;
};

class RecordingPrompter : public Prompter
{
public:
    RecordingPrompter() { m_previous = setPrompter(this); }
    ~RecordingPrompter() override { setPrompter(m_previous); }
    RecordingPrompter(const RecordingPrompter&) = delete;
    RecordingPrompter& operator=(const RecordingPrompter&) = delete;

    MsgAnswer ask(const std::string& text, MsgIcon icon, MsgButtons buttons, const std::string& title,
                  MsgAnswer defaultAnswer) override
    {
        boxes.push_back({text, icon, buttons, title});
        if (answers.empty())
            return defaultAnswer;
        MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }

    // The lines of box `i` (split at CR LF).
    std::vector<std::string> lines(size_t i = 0) const
    {
        std::vector<std::string> out;
        const std::string& t = boxes.at(i).text;
        size_t start = 0;
        for (;;) {
            size_t pos = t.find("\r\n", start);
            out.push_back(t.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
            if (pos == std::string::npos)
                break;
            start = pos + 2;
        }
        return out;
    }

    std::vector<RecordedBox> boxes;
    std::deque<MsgAnswer> answers;

private:
    Prompter* m_previous = nullptr;
};

} // namespace linktest::testing
