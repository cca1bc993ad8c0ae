#include "searchtool/res/StringTable.h"

#include "searchtool/engine/base/EngineText.h"

extern const unsigned char qvStringsTxt[];
extern const std::size_t qvStringsTxtSize;

namespace searchtool {

namespace {

std::string unescape(const char* p, size_t n)
{
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == '\\' && i + 1 < n) {
            char c = p[i + 1];
            if (c == 'n' || c == 'r' || c == 't' || c == '\\') {
                out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : '\\';
                ++i;
                continue;
            }
        }
        out += p[i];
    }
    return out;
}

} // namespace

void parseStringLines(const char* data, size_t size, StringMap& out,
                      std::map<std::string, std::string>* other)
{
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && data[end] != '\n')
            ++end;
        size_t lineEnd = end;
        if (lineEnd > pos && data[lineEnd - 1] == '\r')
            --lineEnd;
        const char* line = data + pos;
        size_t len = lineEnd - pos;
        pos = end + 1;
        if (len == 0 || line[0] == '#')
            continue;
        size_t i = 0;
        long long id = 0;
        while (i < len && line[i] >= '0' && line[i] <= '9' && i < 9) {
            id = id * 10 + (line[i] - '0');
            ++i;
        }
        if (i > 0 && (i == len || line[i] == ' ' || line[i] == '\t')) {
            size_t textStart = i < len ? i + 1 : len;
            out[int(id)] = unescape(line + textStart, len - textStart);
        } else if (other) {
            // "key value" header lines of a language pack.
            size_t k = 0;
            while (k < len && line[k] != ' ' && line[k] != '\t')
                ++k;
            std::string key(line, k);
            std::string value = k < len ? std::string(line + k + 1, len - k - 1) : std::string();
            (*other)[key] = value;
        }
    }
}

StringTable::StringTable()
{
    parseStringLines(reinterpret_cast<const char*>(qvStringsTxt), qvStringsTxtSize, m_builtIn, nullptr);
}

std::optional<std::string> StringTable::find(int id) const
{
    if (auto it = m_overlay.find(id); it != m_overlay.end())
        return it->second;
    return builtIn(id);
}

std::optional<std::string> StringTable::builtIn(int id) const
{
    if (auto it = m_builtIn.find(id); it != m_builtIn.end())
        return it->second;
    return std::nullopt;
}

void StringTable::installEngineLookup() const
{
    setTextLookup([this](int id) { return find(id); });
}

StringTable& strings()
{
    static StringTable table;
    return table;
}

QString loadString(int id)
{
    return QString::fromStdString(strings().text(id));
}

std::string formatString(int id, std::initializer_list<std::string> args)
{
    std::string t = strings().text(id);
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '%' && i + 1 < t.size() && t[i + 1] >= '1' && t[i + 1] <= '9') {
            size_t n = size_t(t[i + 1] - '1');
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += t[i];
    }
    return out;
}

} // namespace searchtool
