#include "searchtool/engine/pattern/MaskPattern.h"

#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/base/TextEscapes.h"

#include <limits>

namespace searchtool {

namespace {

// A token of the flattened chain: one literal byte, "?" or "*".
struct Tok
{
    enum Kind : unsigned char { Byte, One, Star } kind;
    unsigned char byte;
};

} // namespace

MaskSpec SplitMaskSpec(std::string_view textIn)
{
    MaskSpec spec;
    std::string text(textIn);
    if (text.find('/') == std::string::npos) {
        spec.name = text;
    } else {
        // A leading "/" is implied when missing; the folder part is kept without it for now.
        if (text.front() == '/')
            text.erase(0, 1);
        spec.hasFolder = true;
        if (text.empty()) {
            spec.folder.assign(1, '/');
        } else if (text.back() != '/') {
            const std::size_t last = text.rfind('/');
            if (last == std::string::npos) {
                spec.name = text;
                spec.folder.assign(1, '/');
            } else {
                spec.name = text.substr(last + 1);
                spec.folder = text.substr(0, last + 1);
            }
        } else {
            spec.folder = text;
        }
        if (spec.folder.size() >= 2 && spec.folder.compare(0, 2, "*/") == 0) {
            spec.anyLeadingFolders = true;
            spec.folder.erase(0, 2);
        }
        if (spec.folder.size() >= 3 && spec.folder.compare(spec.folder.size() - 3, 3, "/*/") == 0) {
            spec.anyTrailingFolders = true;
            spec.folder.erase(spec.folder.size() - 2);
        }
        if (!spec.folder.empty()) {
            if (spec.folder.front() != '/')
                spec.folder.insert(spec.folder.begin(), '/');
            if (spec.folder.back() != '/')
                spec.folder.push_back('/');
        }
    }
    if (spec.name.empty())
        spec.name = "*.*";
    return spec;
}

CMaskPattern::CMaskPattern(std::string_view mask, bool include) : m_include(include)
{
    m_spec = SplitMaskSpec(ascii::trimSpace(mask));
    // Masks ignore case whatever the item says, and "*" in a mask has no length limit.
    const CompileOptions opt{false, std::numeric_limits<int>::max()};
    const std::int64_t unlimited = std::numeric_limits<std::int64_t>::max() / 4;
    CompileWildcardChain(m_spec.name, opt, unlimited, m_name);
    if (m_spec.hasFolder)
        CompileWildcardChain(m_spec.folder, opt, unlimited, m_folder);
    for (const CPatternNode& n : m_name)
        if (!n.isSet && n.content.find('.') != std::string::npos)
            m_nameHasDot = true;
}

bool WildcardMatch(const std::vector<CPatternNode>& chain, std::string_view text, bool anchorStart,
                   bool anchorEnd)
{
    std::vector<Tok> toks;
    for (const CPatternNode& n : chain) {
        if (!n.isSet) {
            for (char c : n.content)
                toks.push_back({Tok::Byte, static_cast<unsigned char>(c)});
        } else {
            toks.push_back({n.max > 1 ? Tok::Star : Tok::One, 0});
        }
    }
    // File names may hold any byte but "/" and NUL (control bytes too), so a mask's "?" and "*" take
    // every byte: a file the user's "*.*" names must never drop out of a run unseen.
    const unsigned char* up = upperTable();
    const std::size_t n = text.size(), m = toks.size();
    std::size_t ti = 0, pi = 0;
    // The last star seen: where its run would restart and which token follows it. Without an
    // anchored start an implied star in front may take any byte.
    bool haveStar = !anchorStart;
    std::size_t starPi = 0, starTi = 0;
    while (true) {
        if (pi < m) {
            const Tok& t = toks[pi];
            if (t.kind == Tok::Star) {
                haveStar = true;
                starPi = ++pi;
                starTi = ti;
                continue;
            }
            if (ti < n) {
                const unsigned char c = up[static_cast<unsigned char>(text[ti])];
                if (t.kind == Tok::One || (t.kind == Tok::Byte && c == t.byte)) {
                    ++ti;
                    ++pi;
                    continue;
                }
            }
        } else if (ti == n || !anchorEnd) {
            return true;
        }
        if (haveStar && starTi < n) {
            ti = ++starTi;
            pi = starPi;
            continue;
        }
        return false;
    }
}

bool CMaskPattern::Match(std::string_view path, std::string_view root) const
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string uname(name);
    UpperCasePattern(uname);
    const bool dotless = uname.find('.') == std::string::npos;
    bool ok = WildcardMatch(m_name, dotless ? uname + "." : uname, true, true);
    if (!ok && dotless && !m_nameHasDot)
        ok = WildcardMatch(m_name, uname, true, true);
    if (!ok)
        return false;
    if (!m_spec.hasFolder)
        return true;
    std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    std::string_view r = root;
    const bool rootSlash = !r.empty() && r.back() == '/';
    if (rootSlash)
        r.remove_suffix(1);
    if (!r.empty() && dir.size() > r.size() && dir.compare(0, r.size(), r) == 0 && dir[r.size()] == '/')
        dir.remove_prefix(r.size()); // below the root; the remaining text begins with "/"
    std::string folder;
    folder.reserve(dir.size() + 1);
    if (dir.empty() || dir.front() != '/')
        folder.push_back('/');
    folder.append(dir);
    UpperCasePattern(folder);
    const bool lead = m_spec.anyLeadingFolders, trail = m_spec.anyTrailingFolders;
    return WildcardMatch(m_folder, folder, !lead, !trail);
}

} // namespace searchtool
