#pragma once
// The registry key under which every setting of the search-and-replace program lives: the options'
// "Flags" and "Options" sections, the "Settings" section with the work folder, each dialog's own section.
//
//   std::string key = std::string(searchtool::kProgramRegistryKey) + "\\Settings";

namespace searchtool {

inline constexpr const char* kProgramRegistryKey = "Software\\Brenvik Software Inc.\\QV32";

} // namespace searchtool
