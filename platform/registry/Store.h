#pragma once
// A registry hive kept in one file and shared safely between processes.
//
// Readers take the file as it is: every write replaces the whole file at once (a temporary file in the same
// folder, fsync, rename), so a reader sees the old file or the new one, never half of either. Writers
// serialise on an advisory lock (flock on "<file>.lock"), read the newest file under the lock, apply their
// change and write it back, so two programs writing at once lose neither change. Reads reuse the parsed
// hive until the file changes on disk.
//
// A file damaged by hand never stops a program: lines that cannot be read are skipped (everything in a file
// without the header reads as missing) and one warning naming the file and the lines goes to the warning
// handler (standard error unless set). Before the first rewrite of a damaged file it is kept as
// "<file>.damaged" (or "<file>.damaged-XXXXXX" when that name is taken), so a hand edit is not lost.
//
// Values keep their types: dword() of a string value is nothing, exactly as for a missing value.
//
//   registry::Store& reg = registry::currentUser();
//   uint32_t n = reg.dword("Software\\Acme\\Flags", "Count").value_or(5);
//   reg.setDword("Software\\Acme\\Flags", "Count", n + 1);
//   reg.update([](registry::Hive& h) { h.set("Software\\Acme", "A", registry::Value::string("x")); });
#include "platform/registry/Hive.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace registry {

class Store
{
public:
    // `rootName` is the hive's name in the file's key lines ("HKEY_CURRENT_USER").
    Store(std::string filePath, std::string rootName, bool readOnly = false);

    const std::string& filePath() const { return m_path; }
    bool readOnly() const { return m_readOnly; }

    std::optional<Value> value(const std::string& key, const std::string& name);
    std::optional<uint32_t> dword(const std::string& key, const std::string& name);
    // Only string values (type 1); any other type is nothing.
    std::optional<std::string> string(const std::string& key, const std::string& name);
    // Only binary values (type 3).
    std::optional<std::string> binary(const std::string& key, const std::string& name);
    std::vector<std::string> valueNames(const std::string& key);
    std::vector<std::string> subKeyNames(const std::string& key);
    bool hasKey(const std::string& key);
    // A copy of the whole hive as last read.
    Hive snapshot();

    // Each call below is one locked, atomic rewrite of the file. False when the store is read-only or the
    // file cannot be written; lastError() says why and the file is unchanged.
    bool setValue(const std::string& key, const std::string& name, Value v);
    bool setDword(const std::string& key, const std::string& name, uint32_t v);
    bool setString(const std::string& key, const std::string& name, const std::string& v);
    bool setBinary(const std::string& key, const std::string& name, const std::string& bytes);
    bool removeValue(const std::string& key, const std::string& name);
    bool removeKey(const std::string& key);
    // Many changes in one rewrite: `change` works on the newest hive, read under the lock.
    bool update(const std::function<void(Hive&)>& change);

    const std::string& lastError() const { return m_error; }

private:
    struct Identity
    {
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtimeNs = 0;
        bool exists = false;
        bool operator==(const Identity&) const = default;
    };
    void refresh();
    bool readFile(Hive& hive, Identity& id, std::string& raw);
    void reportProblems(const Hive& hive);

    std::string m_path;
    std::string m_root;
    bool m_readOnly;
    Hive m_hive;
    Identity m_identity;
    bool m_loaded = false;
    bool m_damaged = false;
    std::string m_error;
};

// Where the hives live. The current user's hive is $REGISTRY_USER_HIVE when set, else
// $XDG_CONFIG_HOME/winreg/HKEY_CURRENT_USER.reg (default ~/.config). The machine hive is
// $REGISTRY_MACHINE_HIVE when set, else HKEY_LOCAL_MACHINE.reg beside the running program; it is opened
// read-only (the install step writes it).
std::string userHivePath();
std::string machineHivePath();
// The machine hive of the programs in `folder`: $REGISTRY_MACHINE_HIVE when set, else
// <folder>/HKEY_LOCAL_MACHINE.reg. For a library, which lies beside the programs but runs in another's
// process.
std::string machineHivePathIn(const std::string& folder);
Store& currentUser();
Store& localMachine();

// Where damage reports go (standard error by default).
void setWarningHandler(std::function<void(const std::string&)> handler);

} // namespace registry
