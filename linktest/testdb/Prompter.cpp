#include "linktest/testdb/Prompter.h"

#include "linktest/testdb/ProgramValues.h"

#include <cstdio>

namespace linktest {
namespace {

Prompter* g_current = nullptr;

const char* iconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical:
        return "critical";
    case MsgIcon::Exclamation:
        return "exclamation";
    case MsgIcon::Information:
        return "information";
    case MsgIcon::Question:
        return "question";
    case MsgIcon::None:
        break;
    }
    return "none";
}

} // namespace

MsgAnswer UnattendedPrompter::ask(const std::string& text, MsgIcon icon, MsgButtons, const std::string& title,
                                  MsgAnswer defaultAnswer)
{
    std::string shown = text;
    // One line per box keeps standard error greppable; the CR LF of multi-line boxes becomes " / ".
    for (size_t pos = 0; (pos = shown.find("\r\n", pos)) != std::string::npos;)
        shown.replace(pos, 2, " / ");
    std::fprintf(stderr, "%s | %s | %s\n", (title.empty() ? program().programTitle : title).c_str(),
                 iconName(icon), shown.c_str());
    std::fflush(stderr);
    return defaultAnswer;
}

Prompter& prompter()
{
    static UnattendedPrompter unattended;
    return g_current ? *g_current : unattended;
}

Prompter* setPrompter(Prompter* p)
{
    Prompter* old = g_current;
    g_current = p;
    return old;
}

std::string joinLines(std::initializer_list<std::string> lines)
{
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty())
            out += "\r\n";
        out += l;
    }
    return out;
}

} // namespace linktest
