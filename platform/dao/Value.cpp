#include "platform/dao/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dao {

namespace {

// A text that spells a number: optional blanks, sign, digits, fraction, exponent.
bool parseNumber(const std::string& s, double& out)
{
    const char* b = s.c_str();
    while (*b == ' ')
        ++b;
    if (*b == '\0')
        return false;
    char* end = nullptr;
    out = std::strtod(b, &end);
    if (end == b)
        return false;
    while (*end == ' ')
        ++end;
    return *end == '\0' && std::isfinite(out);
}

std::string shortestDouble(double d)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

} // namespace

std::int64_t Value::toLong() const
{
    switch (kind()) {
    case Kind::Null:
        return 0;
    case Kind::Long:
        return std::get<std::int64_t>(m_v);
    case Kind::Double: {
        double d = std::round(std::get<double>(m_v));
        if (!(d > -9.2e18 && d < 9.2e18))
            return 0;
        return static_cast<std::int64_t>(d);
    }
    case Kind::Boolean:
        return std::get<bool>(m_v) ? 1 : 0;
    case Kind::Text: {
        double d = 0;
        if (!parseNumber(std::get<std::string>(m_v), d))
            return 0;
        return Value(d).toLong();
    }
    }
    return 0;
}

double Value::toDouble() const
{
    switch (kind()) {
    case Kind::Null:
        return 0;
    case Kind::Long:
        return static_cast<double>(std::get<std::int64_t>(m_v));
    case Kind::Double:
        return std::get<double>(m_v);
    case Kind::Boolean:
        return std::get<bool>(m_v) ? 1 : 0;
    case Kind::Text: {
        double d = 0;
        return parseNumber(std::get<std::string>(m_v), d) ? d : 0;
    }
    }
    return 0;
}

bool Value::toBool() const
{
    switch (kind()) {
    case Kind::Null:
        return false;
    case Kind::Long:
        return std::get<std::int64_t>(m_v) != 0;
    case Kind::Double:
        return std::get<double>(m_v) != 0;
    case Kind::Boolean:
        return std::get<bool>(m_v);
    case Kind::Text: {
        const std::string& s = std::get<std::string>(m_v);
        if (s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'u' &&
            (s[3] | 0x20) == 'e')
            return true;
        double d = 0;
        return parseNumber(s, d) && d != 0;
    }
    }
    return false;
}

std::string Value::toText() const
{
    switch (kind()) {
    case Kind::Null:
        return {};
    case Kind::Long:
        return std::to_string(std::get<std::int64_t>(m_v));
    case Kind::Double:
        return shortestDouble(std::get<double>(m_v));
    case Kind::Boolean:
        return std::get<bool>(m_v) ? "True" : "False";
    case Kind::Text:
        return std::get<std::string>(m_v);
    }
    return {};
}

const std::string& Value::text() const
{
    static const std::string empty;
    return kind() == Kind::Text ? std::get<std::string>(m_v) : empty;
}

bool Value::operator==(const Value& other) const
{
    if (isNumber() && other.isNumber()) {
        if (kind() == Kind::Long && other.kind() == Kind::Long)
            return std::get<std::int64_t>(m_v) == std::get<std::int64_t>(other.m_v);
        return toDouble() == other.toDouble();
    }
    return m_v == other.m_v;
}

std::string Value::debugString() const
{
    switch (kind()) {
    case Kind::Null:
        return "NULL";
    case Kind::Text:
        return "\"" + text() + "\"";
    default:
        return toText();
    }
}

} // namespace dao
