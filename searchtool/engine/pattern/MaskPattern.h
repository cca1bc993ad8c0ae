// CMaskPattern: one compiled file mask of the folder walk, such as "*.txt", "README",
// "*/lib/*.c" (x.c in any folder that ends with lib/), "/lib/*/*.c" (x.c in lib/ of the walk's
// root or any folder below it) or "/*.c" (only in the root itself).
//
// Masks ignore case (by the one folding rule of TextEscapes.h). In the name part "?" is one byte
// and "*" any run of bytes, control bytes included (a file name may hold them); "\" escapes, so "\*" is a
// literal star. Folder parts use "/". A name without "." is matched as though it ended in ".", so "*.*"
// matches every name and "*." matches only names without an extension; a mask without "." also
// matches such names as they are ("README" matches README).
//
// A mask matches the whole name (and, with a folder part, the folder below the walk's root as its
// flags say); it never depends on where a literal first occurs in the name.
//
//   CMaskPattern m("*/lib/*.c", true);
//   m.Match("/src/a/lib/x.c", "/src/");   // true
//   m.Match("/src/a/lib/x.h", "/src/");   // false
#pragma once

#include "searchtool/engine/pattern/PatternCompiler.h"

#include <string>
#include <string_view>
#include <vector>

namespace searchtool {

// A mask text split into its folder part and name mask ("/" separates folders).
struct MaskSpec
{
    std::string folder; // "" or beginning and ending with "/"
    std::string name;   // the name mask ("*.*" when empty)
    bool hasFolder = false;
    bool anyLeadingFolders = false;  // "*/" in front
    bool anyTrailingFolders = false; // "/*/" at the end
};
MaskSpec SplitMaskSpec(std::string_view text);

class CMaskPattern
{
public:
    // `include`: true for an include mask, false for an exclude ("~") mask; the caller applies it.
    explicit CMaskPattern(std::string_view mask, bool include = true);

    // Whether the mask matches `path`. `root` is the folder the walk started from; folder parts
    // match the path's folder below it (the whole folder when the path is not below it).
    bool Match(std::string_view path, std::string_view root = {}) const;

    bool include() const { return m_include; }
    int role() const { return m_include ? 1 : 0; }
    const MaskSpec& spec() const { return m_spec; }

    // One step of a flattened wildcard chain: a literal byte (upper-cased), "?" or "*".
    struct Token
    {
        enum Kind : unsigned char { Byte, One, Star } kind;
        unsigned char byte;
    };

private:
    std::vector<Token> m_name;
    std::vector<Token> m_folder;
    MaskSpec m_spec;
    bool m_include = true;
    bool m_nameHasDot = false;
    bool m_anyName = false; // "*.*": every name matches, so the walk need not look at it
};

// Matches a wildcard chain against text (both upper-cased). Without anchorStart the chain may
// begin anywhere, without anchorEnd it may end anywhere. Iterative; O(text x chain) at worst.
bool WildcardMatch(const std::vector<CPatternNode>& chain, std::string_view text, bool anchorStart,
                   bool anchorEnd);

} // namespace searchtool
