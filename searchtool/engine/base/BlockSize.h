#pragma once
// The size of the blocks in which the engine reads, searches and copies a file. The matcher takes a block
// shorter than this for the last of its file, so whatever hands it blocks reads them in this size.
//
//   std::vector<char> block(searchtool::kBlockSize);
#include <cstdint>

namespace searchtool {

inline constexpr std::int64_t kBlockSize = 102400;

} // namespace searchtool
