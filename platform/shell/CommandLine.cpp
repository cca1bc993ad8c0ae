#include "platform/shell/CommandLine.h"

namespace shell {

std::vector<std::string> splitCommandLine(std::string_view text)
{
    std::vector<std::string> args;
    size_t i = 0, n = text.size();
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = text[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '\\') {
                size_t b = 0;
                while (i < n && text[i] == '\\') {
                    ++b;
                    ++i;
                }
                if (i < n && text[i] == '"') {
                    arg.append(b / 2, '\\');
                    if (b % 2) {
                        arg += '"';
                        ++i;
                    }
                    // An even run leaves the quote to the branch below.
                } else {
                    arg.append(b, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string quoteArgument(std::string_view arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string joinCommandLine(const std::vector<std::string>& args)
{
    std::string out;
    for (size_t k = 0; k < args.size(); ++k) {
        if (k)
            out += ' ';
        out += quoteArgument(args[k]);
    }
    return out;
}

} // namespace shell
