#pragma once
// Apply Script: the Binary Mode dialog runs the pairs of a script over the block text it edits, as a
// search and replace over one string instead of files.
//
// PrepareForApply() readies one pair much as a run's item preparation does, but for a text in memory:
// binary blocks take the place of the marker texts (escapes decoded unless the pair is a regular
// expression), environment macros are expanded, an ignore-white-space pair becomes a pattern, and a
// regular expression is compiled. HTML mode plays no part here. ApplyToText() then replaces every match
// in the text, left to right, without overlaps, and counts the replacements.
//
//   searchtool::PatternState st;                      // Max Reg Expr, "UNIX RegExp" from the options
//   std::string block = "C:\\data";
//   int n = searchtool::ApplyScriptItems(script.m_items, block, st);   // the pairs, in order
//
//   bool binary = false; std::string error;
//   if (searchtool::PrepareForApply(item, st, binary, error))
//       searchtool::ApplyToText(item, text, st);
#include "searchtool/engine/pattern/PatternCompiler.h"
#include "searchtool/engine/records/SearchItem.h"

#include <string>
#include <vector>

namespace searchtool {

// Readies `item` for ApplyToText(). `binary` tells whether the search text came from a binary block that
// is not one of the special operations. False when the pattern does not compile: `error` is then
// "Error parsing: " and the compiler's message, and the item has no pattern. The case flag of `state`
// is set from the item.
bool PrepareForApply(CSearchItem& item, PatternState& state, bool& binary, std::string& error);

// Replaces every match of the prepared `item` in `text`; returns how many. The text changes only when
// there was a match.
int ApplyToText(CSearchItem& item, std::string& text, PatternState& state);

// Each pair of `items`, in order, prepared (on a copy) and applied to `text`; pairs that fail to prepare
// are skipped without a message. The total of replacements.
int ApplyScriptItems(const std::vector<CSearchItem>& items, std::string& text, const PatternState& base);

} // namespace searchtool
