#pragma once
// One field value as the database layer hands it out and takes it in: Null, a Long (kept as 64-bit,
// so counts and sums never wrap), a Double, a Boolean or a UTF-8 text.
//
// The getters convert the way the link-test code needs them and never throw: Null reads as 0,
// false or "", a Boolean as 1/0 or "True"/"False", a number as its shortest decimal text, a text
// as the number it spells (0 when it spells none).
//
//   dao::Value v = rs.field("RefCount");
//   long n = v.isNull() ? 0 : static_cast<long>(v.toLong());
//   rs.setField("PageTitle", dao::Value("Home"));
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace dao {

class Value
{
public:
    enum class Kind { Null, Long, Double, Boolean, Text };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : m_v(static_cast<std::int64_t>(v)) {}
    Value(long v) : m_v(static_cast<std::int64_t>(v)) {}
    Value(long long v) : m_v(static_cast<std::int64_t>(v)) {}
    Value(unsigned v) : m_v(static_cast<std::int64_t>(v)) {}
    Value(unsigned long v) : m_v(static_cast<std::int64_t>(v)) {}
    Value(unsigned long long v) : m_v(static_cast<std::int64_t>(v)) {}
    Value(double v) : m_v(v) {}
    Value(float v) : m_v(static_cast<double>(v)) {}
    Value(bool v) : m_v(v) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(std::string_view v) : m_v(std::string(v)) {}
    Value(const char* v) : m_v(std::string(v ? v : "")) {}

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isText() const { return kind() == Kind::Text; }
    bool isNumber() const { return kind() == Kind::Long || kind() == Kind::Double; }

    // Conversions (never throw). toLong rounds a Double half away from zero.
    std::int64_t toLong() const;
    double toDouble() const;
    bool toBool() const;
    std::string toText() const;

    // The stored text; empty for any other kind.
    const std::string& text() const;

    // Same kind and same value (Long 1 and Double 1.0 are equal; Null equals Null).
    bool operator==(const Value& other) const;

    // For test output: NULL, 12, 2.5, True, "text".
    std::string debugString() const;

private:
    std::variant<std::monostate, std::int64_t, double, bool, std::string> m_v;
};

} // namespace dao
