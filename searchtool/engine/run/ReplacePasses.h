#pragma once
// The replace side of the item passes: rewriting a text file as paragraphs of limited line length.
//
// ReformatToColumns reads the text from `in` (from its start, so it works on what earlier items of the
// same file left) line by line (LF ends a line, a CR before it is dropped) and writes paragraphs whose
// lines hold at most N - 1 characters, cut at a delimiter (blank or tab). An empty line ends a paragraph;
// continuation lines take the indent of the paragraph's first line; a word longer than a line is written
// whole. A paragraph whose indent alone is N characters or more is written line by line, uncut. Every line
// written ends with CR LF.
//
//   searchtool::ReformatToColumns(*in, *out, " \t", 72);    // false on any file error
#include <string_view>

namespace searchtool {

class CDownLoadFile;

bool ReformatToColumns(CDownLoadFile& in, CDownLoadFile& out, std::string_view delimiters, long columns);

} // namespace searchtool
