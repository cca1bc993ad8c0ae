#pragma once
// CSearchItem: one search/replace pair with its flags, binary-mode blocks, script comments, the counters a
// run keeps for it, and the compiled pattern that item preparation builds.
//
// Texts are byte strings and may hold NUL. A search or replace text equal to BinaryModeMarker()
// ("Binary mode -->>", string 2143) means the bytes are in the binary block instead.
//
// The compiled pattern has exactly one owner: copying an item copies everything but the pattern, so the
// copy has none; destroying the item frees it. The pattern is held through SearchPatternPtr, whose deleter
// comes from the code that made it, so this header needs no definition of CSearchPattern:
//   item.m_pPattern = searchtool::AdoptPattern(new CSearchPattern(...));   // where CSearchPattern is
//   complete
//
//   searchtool::CSearchItem item;
//   item.m_strSearch = "needle";
//   std::string header;
//   item.FormatHeader(header, "/data/", "*.txt", true, false);
#include "platform/files/FileTimes.h"

#include <memory>
#include <string>

namespace searchtool {

class CSearchPattern;
using SearchPatternDeleter = void (*)(CSearchPattern*);
using SearchPatternPtr = std::unique_ptr<CSearchPattern, SearchPatternDeleter>;

inline void NoPatternDeleter(CSearchPattern*) {}

// Owns `p` with a deleter made where P (CSearchPattern or a class derived from it) is complete.
template <class P> SearchPatternPtr AdoptPattern(P* p)
{
    return SearchPatternPtr(p, [](CSearchPattern* q) { delete static_cast<P*>(q); });
}

// The text that marks a binary search or replacement (string 2143).
std::string BinaryModeMarker();

class CSearchItem
{
public:
    std::string m_strReplace; // replacement text, or the marker: bytes in m_strBinaryReplace
    std::string m_strSearch;  // search text, or the marker: bytes in m_strBinarySearch
    int32_t m_bCaseSensitive = 1;
    int32_t m_bWholeWord = 0;
    int32_t m_bRegExpr = 0;
    int32_t m_bAppend = 0;          // set by preparation: the replace block goes at the end of the file
    int32_t m_bPrepend = 0;         // set by preparation: the replace block goes at its top
    int32_t m_nReformatColumns = 0; // set by preparation from "%%QVFORMAT%%=<n>"
    std::string m_strBinarySearch;
    std::string m_strBinaryReplace;
    SearchPatternPtr m_pPattern{nullptr, &NoPatternDeleter};
    std::string m_strSearchComment;
    std::string m_strReplaceComment;
    int32_t m_nFileHits = 0; // in the file being worked on
    int32_t m_nFileReplacements = 0;
    int32_t m_nRunHits = 0; // in the run so far
    int32_t m_nRunReplacements = 0;
    int32_t m_nFilesWithHits = 0;
    int32_t m_bIgnoreWhitespace = 0;
    std::string m_strWhitespaceChars = " \\t\\r\\n"; // written with text escapes
    int32_t m_bHtmlMode = 0;
    std::string m_strTypedSearch; // the search text as typed, kept by HTML-mode preparation

    CSearchItem() = default;
    CSearchItem(const CSearchItem& other);
    // Every field but the compiled pattern; the target is left without one.
    CSearchItem& operator=(const CSearchItem& other);
    CSearchItem(CSearchItem&&) noexcept = default;
    CSearchItem& operator=(CSearchItem&&) noexcept = default;
    ~CSearchItem() = default;

    // Appends the six header lines of a run (each ended by CR LF): date and time, "Search String: ",
    // "Replace String: ", "Path: ", "File Mask: " and the active switches joined by ", ". `nowUtc` is the
    // run's clock (0 = the system clock); it is shown in local time.
    void FormatHeader(std::string& out, const std::string& path, const std::string& mask, bool searchSubdirs,
                      bool searchZip, files::FileTime nowUtc = 0) const;
};

// "E1 OR E2 ... OR En"; with n <= 0 the text is left as it was.
void BuildDefaultExpression(std::string& out, long n);

} // namespace searchtool
