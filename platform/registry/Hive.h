#pragma once
// One registry hive held in memory, read from and written to the text of a .reg export file.
//
// A hive is an ordered list of keys, each an ordered list of typed values. Key paths are relative to the
// hive's root ("Software\Brenvik Software Inc.\QV32\Options" under HKEY_CURRENT_USER); key and value names
// compare without regard to ASCII case, as the registry does. Every value keeps its type: a reader that asks
// for a DWORD gets nothing from a string value of the same name.
//
// The text form is the one the registry editor exports:
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Brenvik Software Inc.\QV32\Options]
//   "Max Items Saved"=dword:00000005
//   "Before Hit"="<"
//   "Min Date Filter"=hex:00,00,00,00,00,00,00,00
// A string that holds a control character is written as hex(1): with its bytes, so every byte string
// survives a round trip. Parsing never fails as a whole: a line it cannot read is skipped and named in the
// problems list, and a text without the header line yields an empty hive (everything reads as missing).
//
//   registry::Hive hive("HKEY_CURRENT_USER");
//   hive.set("Software\\Acme", "Count", registry::Value::dword(42));
//   std::string text = hive.serialize();
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace registry {

// The registry's value type numbers.
enum class Type : uint32_t {
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    MultiString = 7,
    Qword = 11,
};

// A typed value. `data` holds the text of a string value (without terminator) and the raw little-endian
// bytes of every other type.
struct Value
{
    Type type = Type::String;
    std::string data;

    static Value string(std::string text) { return {Type::String, std::move(text)}; }
    static Value binary(std::string bytes) { return {Type::Binary, std::move(bytes)}; }
    static Value dword(uint32_t v);

    // The number of a DWORD value of exactly four bytes; nothing for any other value.
    std::optional<uint32_t> asDword() const;
    bool operator==(const Value& other) const = default;
};

class Hive
{
public:
    explicit Hive(std::string rootName = "HKEY_CURRENT_USER") : m_root(std::move(rootName)) {}

    // Reads the text of a .reg file (bytes and a length; no terminator needed). Lines that cannot be read
    // are skipped; each is described in problems() with its line number.
    static Hive parse(const char* data, size_t size, const std::string& rootName);
    std::string serialize() const;

    const std::string& rootName() const { return m_root; }
    const std::vector<std::string>& problems() const { return m_problems; }

    const Value* find(const std::string& key, const std::string& name) const;
    // False (and nothing stored) for a key or name holding a line break, which the text form cannot carry.
    bool set(const std::string& key, const std::string& name, Value value);
    bool removeValue(const std::string& key, const std::string& name);
    // Removes the key with all its subkeys.
    bool removeKey(const std::string& key);

    bool hasKey(const std::string& key) const;
    std::vector<std::string> valueNames(const std::string& key) const;
    // Names of the direct subkeys of a key ("" lists the top-level keys).
    std::vector<std::string> subKeyNames(const std::string& key) const;

private:
    struct Entry
    {
        std::string name; // "" is the key's default value ("@" in the file)
        Value value;
    };
    struct Key
    {
        std::string path;
        std::vector<Entry> values;
    };
    Key* findKey(const std::string& path);
    const Key* findKey(const std::string& path) const;

    std::string m_root;
    std::vector<Key> m_keys;
    std::vector<std::string> m_problems;
};

// ASCII case-blind equality, the registry's rule for key and value names.
bool namesEqual(const std::string& a, const std::string& b);

} // namespace registry
