#include "searchtool/engine/pattern/MaskPattern.h"

#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/base/TextEscapes.h"

#include <algorithm>
#include <limits>

namespace searchtool {

namespace {

using Tok = CMaskPattern::Token;

std::vector<Tok> flatten(const std::vector<CPatternNode>& chain)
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
    return toks;
}

// Each byte of `text` is folded `Folds` times (a mask's name used to be folded into a copy, then folded
// again while matching: the same result without the copy, for every name the walk meets). `extra`, when
// not negative, is one more byte after the text, folded once.
template <int Folds>
bool matchTokens(const std::vector<Tok>& toks, std::string_view text, int extra, bool anchorStart,
                 bool anchorEnd)
{
    // File names may hold any byte but "/" and NUL (control bytes too), so a mask's "?" and "*" take
    // every byte: a file the user's "*.*" names must never drop out of a run unseen.
    const unsigned char* up = upperTable();
    const std::size_t size = text.size();
    const std::size_t n = size + (extra >= 0 ? 1 : 0), m = toks.size();
    const auto at = [&](std::size_t i) {
        if (i >= size)
            return static_cast<unsigned char>(extra);
        const unsigned char c = up[static_cast<unsigned char>(text[i])];
        return Folds == 2 ? up[c] : c;
    };
    // "*" and a literal tail ("*.zip"), the commonest mask after "*.*": the tail ends the text or nothing
    // does.
    if (anchorStart && anchorEnd && m > 1 && toks[0].kind == Tok::Star &&
        std::all_of(toks.begin() + 1, toks.end(), [](const Tok& t) { return t.kind == Tok::Byte; })) {
        const std::size_t tail = m - 1;
        if (n < tail)
            return false;
        for (std::size_t j = 0; j < tail; ++j)
            if (at(n - tail + j) != toks[1 + j].byte)
                return false;
        return true;
    }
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
            if (ti < n && (t.kind == Tok::One || (t.kind == Tok::Byte && at(ti) == t.byte))) {
                ++ti;
                ++pi;
                continue;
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
    std::vector<CPatternNode> name, folder;
    CompileWildcardChain(m_spec.name, opt, unlimited, name);
    if (m_spec.hasFolder)
        CompileWildcardChain(m_spec.folder, opt, unlimited, folder);
    for (const CPatternNode& n : name)
        if (!n.isSet && n.content.find('.') != std::string::npos)
            m_nameHasDot = true;
    m_name = flatten(name);
    m_folder = flatten(folder);
    // "*.*" takes a name with a dot, and one without through the dot matched as though it ended in one.
    const unsigned char* up = upperTable();
    const unsigned char dot = up[static_cast<unsigned char>('.')];
    m_anyName = m_name.size() == 3 && m_name[0].kind == Tok::Star && m_name[1].kind == Tok::Byte &&
                m_name[1].byte == dot && m_name[2].kind == Tok::Star && up[dot] == dot;
}

bool WildcardMatch(const std::vector<CPatternNode>& chain, std::string_view text, bool anchorStart,
                   bool anchorEnd)
{
    return matchTokens<1>(flatten(chain), text, -1, anchorStart, anchorEnd);
}

bool CMaskPattern::Match(std::string_view path, std::string_view root) const
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!m_anyName) {
        const unsigned char* up = upperTable();
        const unsigned char dot = up[static_cast<unsigned char>('.')];
        bool dotless = true;
        for (const char c : name)
            if (up[static_cast<unsigned char>(c)] == '.') {
                dotless = false;
                break;
            }
        bool ok = matchTokens<2>(m_name, name, dotless ? dot : -1, true, true);
        if (!ok && dotless && !m_nameHasDot)
            ok = matchTokens<2>(m_name, name, -1, true, true);
        if (!ok)
            return false;
    }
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
    const bool lead = m_spec.anyLeadingFolders, trail = m_spec.anyTrailingFolders;
    return matchTokens<2>(m_folder, folder, -1, !lead, !trail);
}

} // namespace searchtool
