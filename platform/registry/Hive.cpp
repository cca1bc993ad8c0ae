#include "platform/registry/Hive.h"

#include <algorithm>
#include <cstdio>

namespace registry {
namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";
const char kOldHeader[] = "REGEDIT4";

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && namesEqual(text.substr(0, prefix.size()), prefix);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// "aa,bb, cc" -> bytes. False on anything that is not a two-digit hex byte list.
bool parseHexList(const std::string& text, std::string& out)
{
    out.clear();
    std::string t = trim(text);
    if (t.empty())
        return true;
    size_t pos = 0;
    while (true) {
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t'))
            ++pos;
        if (pos + 2 > t.size())
            return false;
        int hi = hexDigit(t[pos]), lo = hexDigit(t[pos + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        pos += 2;
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t'))
            ++pos;
        if (pos == t.size())
            return true;
        if (t[pos] != ',')
            return false;
        ++pos;
    }
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote.
bool parseQuoted(const std::string& text, size_t& pos, std::string& out)
{
    out.clear();
    if (pos >= text.size() || text[pos] != '"')
        return false;
    ++pos;
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (pos >= text.size())
                return false;
            out.push_back(text[pos++]);
        } else {
            out.push_back(c);
        }
    }
    return false;
}

void appendQuoted(std::string& out, const std::string& text)
{
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

void appendHex(std::string& out, const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out.push_back(',');
        auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
}

bool hasControlChar(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

enum class ValueParse { Ok, Delete, Bad };

ValueParse parseValueData(const std::string& text, Value& value)
{
    std::string t = trim(text);
    if (t == "-")
        return ValueParse::Delete;
    if (!t.empty() && t[0] == '"') {
        size_t pos = 0;
        std::string s;
        if (!parseQuoted(t, pos, s) || pos != t.size())
            return ValueParse::Bad;
        value = Value::string(std::move(s));
        return ValueParse::Ok;
    }
    if (startsWithNoCase(t, "dword:")) {
        std::string digits = t.substr(6);
        if (digits.empty() || digits.size() > 8)
            return ValueParse::Bad;
        uint32_t v = 0;
        for (char c : digits) {
            int d = hexDigit(c);
            if (d < 0)
                return ValueParse::Bad;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        value = Value::dword(v);
        return ValueParse::Ok;
    }
    if (startsWithNoCase(t, "hex:")) {
        std::string bytes;
        if (!parseHexList(t.substr(4), bytes))
            return ValueParse::Bad;
        value = Value::binary(std::move(bytes));
        return ValueParse::Ok;
    }
    if (startsWithNoCase(t, "hex(")) {
        size_t close = t.find("):");
        if (close == std::string::npos || close == 4 || close > 12)
            return ValueParse::Bad;
        uint32_t type = 0;
        for (size_t i = 4; i < close; ++i) {
            int d = hexDigit(t[i]);
            if (d < 0)
                return ValueParse::Bad;
            type = type * 16 + static_cast<uint32_t>(d);
        }
        std::string bytes;
        if (!parseHexList(t.substr(close + 2), bytes))
            return ValueParse::Bad;
        value = Value{static_cast<Type>(type), std::move(bytes)};
        return ValueParse::Ok;
    }
    return ValueParse::Bad;
}

} // namespace

bool namesEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

Value Value::dword(uint32_t v)
{
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    return {Type::Dword, b};
}

std::optional<uint32_t> Value::asDword() const
{
    if (type != Type::Dword || data.size() != 4)
        return std::nullopt;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(data[static_cast<size_t>(i)]);
    return v;
}

Hive::Key* Hive::findKey(const std::string& path)
{
    for (auto& k : m_keys)
        if (namesEqual(k.path, path))
            return &k;
    return nullptr;
}

const Hive::Key* Hive::findKey(const std::string& path) const
{
    return const_cast<Hive*>(this)->findKey(path);
}

const Value* Hive::find(const std::string& key, const std::string& name) const
{
    const Key* k = findKey(key);
    if (!k)
        return nullptr;
    for (const auto& e : k->values)
        if (namesEqual(e.name, name))
            return &e.value;
    return nullptr;
}

bool Hive::set(const std::string& key, const std::string& name, Value value)
{
    if (key.find_first_of("\r\n") != std::string::npos || name.find_first_of("\r\n") != std::string::npos)
        return false;
    Key* k = findKey(key);
    if (!k) {
        m_keys.push_back({key, {}});
        k = &m_keys.back();
    }
    for (auto& e : k->values) {
        if (namesEqual(e.name, name)) {
            e.value = std::move(value);
            return true;
        }
    }
    k->values.push_back({name, std::move(value)});
    return true;
}

bool Hive::removeValue(const std::string& key, const std::string& name)
{
    Key* k = findKey(key);
    if (!k)
        return false;
    auto it = std::find_if(k->values.begin(), k->values.end(),
                           [&](const Entry& e) { return namesEqual(e.name, name); });
    if (it == k->values.end())
        return false;
    k->values.erase(it);
    return true;
}

bool Hive::removeKey(const std::string& key)
{
    std::string prefix = key + "\\";
    size_t before = m_keys.size();
    std::erase_if(m_keys, [&](const Key& k) {
        return namesEqual(k.path, key) || key.empty() || startsWithNoCase(k.path, prefix);
    });
    return m_keys.size() != before;
}

bool Hive::hasKey(const std::string& key) const
{
    return findKey(key) != nullptr;
}

std::vector<std::string> Hive::valueNames(const std::string& key) const
{
    std::vector<std::string> names;
    if (const Key* k = findKey(key))
        for (const auto& e : k->values)
            names.push_back(e.name);
    return names;
}

std::vector<std::string> Hive::subKeyNames(const std::string& key) const
{
    std::vector<std::string> names;
    std::string prefix = key.empty() ? std::string() : key + "\\";
    for (const auto& k : m_keys) {
        if (k.path.empty() || !startsWithNoCase(k.path, prefix) || k.path.size() == prefix.size())
            continue;
        std::string rest = k.path.substr(prefix.size());
        std::string first = rest.substr(0, rest.find('\\'));
        bool seen =
            std::any_of(names.begin(), names.end(), [&](const auto& n) { return namesEqual(n, first); });
        if (!seen)
            names.push_back(first);
    }
    return names;
}

Hive Hive::parse(const char* data, size_t size, const std::string& rootName)
{
    Hive hive(rootName);
    std::string text(data, size);
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);

    // Lines, with a hex value's "\" continuation joined to its next line.
    std::vector<std::pair<size_t, std::string>> lines;
    size_t pos = 0, lineNo = 0;
    std::string pending;
    size_t pendingLine = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!pending.empty()) {
            line = pending + trim(line);
        } else {
            pendingLine = lineNo;
        }
        std::string t = trim(line);
        if (!t.empty() && t.back() == '\\' && t[0] != '[' && t.find("=\"") == std::string::npos) {
            t.pop_back();
            pending = t;
            continue;
        }
        pending.clear();
        lines.emplace_back(pendingLine, line);
    }
    if (!pending.empty())
        lines.emplace_back(pendingLine, pending);

    size_t i = 0;
    while (i < lines.size() && trim(lines[i].second).empty())
        ++i;
    if (i == lines.size()) {
        if (size != 0)
            hive.m_problems.push_back("the file holds no registry header");
        return hive;
    }
    std::string header = trim(lines[i].second);
    if (header != kHeader && header != kOldHeader) {
        hive.m_problems.push_back("line " + std::to_string(lines[i].first) +
                                  ": not a registry file (the header line is missing); nothing was read");
        return hive;
    }

    const std::string rootPrefix = rootName + "\\";
    std::optional<std::string> current;
    for (++i; i < lines.size(); ++i) {
        const size_t n = lines[i].first;
        std::string t = trim(lines[i].second);
        auto problem = [&](const std::string& what) {
            hive.m_problems.push_back("line " + std::to_string(n) + ": " + what);
        };
        if (t.empty() || t[0] == ';')
            continue;
        if (t[0] == '[') {
            if (t.back() != ']') {
                problem("a key line without its closing \"]\"");
                current.reset();
                continue;
            }
            std::string path = t.substr(1, t.size() - 2);
            bool remove = !path.empty() && path[0] == '-';
            if (remove)
                path.erase(0, 1);
            std::string rel;
            if (namesEqual(path, rootName))
                rel.clear();
            else if (startsWithNoCase(path, rootPrefix))
                rel = path.substr(rootPrefix.size());
            else {
                problem("key \"" + path + "\" is not under " + rootName);
                current.reset();
                continue;
            }
            if (remove) {
                hive.removeKey(rel);
                current.reset();
                continue;
            }
            if (!hive.findKey(rel))
                hive.m_keys.push_back({rel, {}});
            current = rel;
            continue;
        }
        std::string name;
        size_t p = 0;
        if (t[0] == '@') {
            p = 1;
        } else if (!parseQuoted(t, p, name)) {
            problem("a line that is neither a key nor a value");
            continue;
        }
        while (p < t.size() && (t[p] == ' ' || t[p] == '\t'))
            ++p;
        if (p >= t.size() || t[p] != '=') {
            problem("a value without \"=\"");
            continue;
        }
        if (!current) {
            problem("a value outside any key");
            continue;
        }
        Value v;
        switch (parseValueData(t.substr(p + 1), v)) {
        case ValueParse::Ok:
            hive.set(*current, name, std::move(v));
            break;
        case ValueParse::Delete:
            hive.removeValue(*current, name);
            break;
        case ValueParse::Bad:
            problem("the value \"" + name + "\" cannot be read");
            break;
        }
    }
    return hive;
}

std::string Hive::serialize() const
{
    std::string out = std::string(kHeader) + "\n";
    for (const auto& k : m_keys) {
        out += "\n[" + m_root;
        if (!k.path.empty())
            out += "\\" + k.path;
        out += "]\n";
        for (const auto& e : k.values) {
            if (e.name.empty())
                out += "@";
            else
                appendQuoted(out, e.name);
            out += "=";
            const Value& v = e.value;
            if (v.type == Type::String && !hasControlChar(v.data)) {
                appendQuoted(out, v.data);
            } else if (v.type == Type::Dword && v.data.size() == 4) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", *v.asDword());
                out += buf;
            } else if (v.type == Type::Binary) {
                out += "hex:";
                appendHex(out, v.data);
            } else {
                char buf[24];
                std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
                out += buf;
                appendHex(out, v.data);
            }
            out += "\n";
        }
    }
    return out;
}

} // namespace registry
