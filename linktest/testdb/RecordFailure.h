#pragma once
// Internal to the URL store and the record routines: the one box a failing routine shows, and the
// closing that follows it (the recordset it used, then the database). Not for use elsewhere.
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestDatabase.h"
#include "platform/dao/Recordset.h"

#include <string>
#include <vector>

namespace linktest::detail {

inline std::string joinBoxLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

// Shows the critical box, then (errors ignored) closes `recordset` when given and the database when
// one is open. Always false.
inline bool failWithBox(const std::vector<std::string>& lines, dao::Recordset* recordset = nullptr)
{
    prompter().message(joinBoxLines(lines), MsgIcon::Critical);
    try {
        if (recordset)
            recordset->close();
    } catch (const std::exception&) {
    }
    if (database().isOpen())
        CloseDataBase();
    return false;
}

inline std::string errorCodeLine(int number)
{
    return "Error code: " + std::to_string(number);
}
inline std::string errorMessageLine(const std::string& description)
{
    return "Error message: " + description;
}

} // namespace linktest::detail
