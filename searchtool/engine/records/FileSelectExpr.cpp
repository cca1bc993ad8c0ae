/*
 * Turns a text such as "E1 AND E2 >= 2" into a tree of nodes and works out its value from counters
 * owned by the caller. Parse() splits the text at its loosest operator, hands both sides to child
 * nodes, then walks the leaves to check them and find the highest variable. BindVariable() has to
 * come before Evaluate(), since an unbound variable counts as 0. Evaluate() reads the counters
 * anew at each call, so one tree can serve many files. The nodes share one error record, and
 * ParseNode() does nothing more once it holds a number.
 */
#include "searchtool/engine/records/FileSelectExpr.h"

#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/base/EngineText.h"

#include <climits>

namespace searchtool {
namespace {

// A higher kind binds more loosely, so ParseNode() prefers it as the split point. Just the order
// of the kinds matters, not their distance; negative values are kept for leaves.
struct Operator
{
    const char* text;
    int kind;
};

// Index order is the order of trying; "/" and "-" share the kinds of "*" and "+".
const Operator kOperators[] = {
    {"(", 0}, {"*", 1},  {"/", 1}, {"+", 3},   {"-", 3},    {"=", 5},    {"!=", 6},
    {">", 7}, {">=", 8}, {"<", 9}, {"<=", 10}, {"NOT", 11}, {"AND", 12}, {"OR", 13},
};
// Indexes into kOperators, in the same order. ParseNode() stores the table index in m_nIndex and
// Evaluate() compares it with these names, so an entry added or moved in one list needs the same
// change in the other.
enum { OpParen, OpMul, OpDiv, OpAdd, OpSub, OpEq, OpNe, OpGt, OpGe, OpLt, OpLe, OpNot, OpAnd, OpOr };

using ascii::upperAscii;

// `op` must be in capitals, as in the table, because just the text's side is folded. `pos` may not
// exceed the text's size, or the unsigned subtraction would wrap and pass the length test.
bool matchesAt(std::string_view text, size_t pos, std::string_view op)
{
    if (text.size() - pos < op.size())
        return false;
    for (size_t i = 0; i < op.size(); ++i)
        if (upperAscii(text[pos + i]) != op[i])
            return false;
    return true;
}

std::string_view trimBlanks(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
        t.remove_suffix(1);
    return t;
}

// atol: white space, sign, digits; 0 without digits; saturates at the 32-bit limits.
int32_t decimalValue(std::string_view t)
{
    size_t p = 0;
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t'))
        ++p;
    bool negative = false;
    if (p < t.size() && (t[p] == '+' || t[p] == '-'))
        negative = t[p++] == '-';
    int64_t v = 0;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
        // Digits stop counting once v has passed the 32-bit limit, which keeps v far from
        // overflowing 64 bits: "99999999999" stops at 9999999999 after ten digits and is then cut
        // to 2147483647.
        if (v <= INT32_MAX)
            v = v * 10 + (t[p] - '0');
        ++p;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Keeps the low 32 bits, going through unsigned types so that the cut is well defined: 2147483647
// + 1 gives -2147483648.
int32_t wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

const char* messageFallback(int number)
{
    switch (number) {
    case IDS_EXPR_CANNOT_USE_VARIABLE:
        return "Cannot use variable E%ld";
    case IDS_EXPR_INVALID_VARIABLE:
        return "Invalid variable %s";
    case IDS_EXPR_MISSING_RIGHT_PAREN:
        return "Missing right parenthesis";
    case IDS_EXPR_MISSING_RIGHT_ARGUMENT:
        return "Missing right argument for operator %s";
    case IDS_EXPR_MISSING_ARGUMENT:
        return "Missing argument for operator %s";
    case IDS_EXPR_UNEXPECTED_OPERATOR:
        return "Unexpected operator %s or left parameter not needed";
    default:
        return "";
    }
}

// Puts `arg` in place of the message's first "%s" or "%ld"; the text is never used as a format.
std::string fillMessage(int number, const std::string& arg)
{
    std::string t = engineText(number, messageFallback(number));
    // Returns after the first replacement, so a "%s" inside the argument itself stays as it is.
    for (const char* spec : {"%s", "%ld", "%d"}) {
        size_t at = t.find(spec);
        if (at != std::string::npos)
            return t.replace(at, std::string_view(spec).size(), arg).substr(0, 1023);
    }
    return t.substr(0, 1023);
}

} // namespace

std::string CExprNode::VariableErrorText(long n)
{
    return fillMessage(IDS_EXPR_CANNOT_USE_VARIABLE, std::to_string(n));
}

void CExprNode::SetError(int number, const std::string& arg)
{
    m_error->number = number;
    m_error->text = fillMessage(number, arg);
}

int CExprNode::Parse(std::string_view text)
{
    m_error->text.clear();
    m_error->number = 0;
    // This refusal sets a message but leaves the number at 0, so a caller must go by the 0 result
    // or the text, not by ErrorNumber().
    if (text.size() > kMaxExpressionLength) {
        m_error->text =
            "The expression is longer than " + std::to_string(kMaxExpressionLength) + " characters";
        return 0;
    }
    ParseNode(trimBlanks(text));
    if (m_error->number != 0 || !m_error->text.empty())
        return 0;
    int top = MaxVariable();
    if (m_error->number != 0)
        return 0;
    return top;
}

// Finds the split point in one pass from left to right, then recurses into both sides. Because
// ">=" lets an equal kind replace the earlier find, "8-3-2" splits at its second "-", giving
// (8-3)-2 = 3 and not 8-(3-2) = 7.
void CExprNode::ParseNode(std::string_view text)
{
    if (m_error->number != 0)
        return;
    int best = -1;
    size_t bestPos = 0, bestClose = 0;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        // The loop goes on after a match, so that a longer operator can replace its own beginning:
        // at the ">" of ">=", kind 7 is found first and then kind 8 takes over. The "=" one place
        // further has kind 5 and loses.
        for (int i = 0; i < static_cast<int>(std::size(kOperators)); ++i) {
            if (!matchesAt(text, pos, kOperators[i].text))
                continue;
            const bool better = best < 0 || kOperators[i].kind >= kOperators[best].kind;
            // A bracketed part is skipped whole, so operators inside it do not compete. With kind
            // 0 the bracket becomes the split point when no other operator stands outside it: "(E1
            // OR E2) AND E3" splits at AND.
            if (i == OpParen) {
                int depth = 1;
                size_t close = pos + 1;
                for (; close < text.size(); ++close) {
                    if (text[close] == '(')
                        ++depth;
                    else if (text[close] == ')' && --depth == 0)
                        break;
                }
                if (close >= text.size()) {
                    SetError(IDS_EXPR_MISSING_RIGHT_PAREN, "");
                    return;
                }
                if (better) {
                    best = i;
                    bestPos = pos;
                    bestClose = close;
                }
                pos = close; // the inside is not scanned here
                break;
            }
            if (better) {
                best = i;
                bestPos = pos;
            }
        }
    }
    if (best < 0) {
        m_strLeaf = std::string(text);
        return;
    }
    const Operator& op = kOperators[best];
    m_strOp = op.text;
    m_nKind = op.kind;
    m_nIndex = best;
    m_bUnary = best == OpParen || best == OpNot;

    const size_t opLen = std::string_view(op.text).size();
    std::string_view right =
        best == OpParen ? text.substr(bestPos + 1, bestClose - bestPos - 1) : text.substr(bestPos + opLen);
    right = trimBlanks(right);
    if (right.empty()) {
        SetError(IDS_EXPR_MISSING_RIGHT_ARGUMENT, m_strOp);
        return;
    }
    m_pRight = std::make_unique<CExprNode>();
    m_pRight->m_error = m_error;
    m_pRight->ParseNode(right);
    if (m_error->number != 0)
        return;

    const std::string_view left = trimBlanks(text.substr(0, bestPos));
    // Brackets and NOT take nothing on their left: "E1 NOT E2" ends here with the unexpected
    // operator message.
    if (m_bUnary) {
        if (!left.empty())
            SetError(IDS_EXPR_UNEXPECTED_OPERATOR, m_strOp);
        return;
    }
    if (left.empty()) {
        // A sign without a left side is accepted and leaves m_pLeft null, which Evaluate() reads
        // as a unary operator; "* E1" is an error.
        if (best != OpAdd && best != OpSub)
            SetError(IDS_EXPR_MISSING_ARGUMENT, m_strOp);
        return;
    }
    m_pLeft = std::make_unique<CExprNode>();
    m_pLeft->m_error = m_error;
    m_pLeft->ParseNode(left);
}

int CExprNode::MaxVariable()
{
    return MaxVariableOfTree();
}

// Visits the whole tree even after a bad leaf, so of several bad leaves the rightmost one's
// message remains.
int CExprNode::MaxVariableOfTree()
{
    if (m_nKind < 0) {
        if (!m_strLeaf.empty() && (m_strLeaf[0] == 'E' || m_strLeaf[0] == 'e'))
            return decimalValue(std::string_view(m_strLeaf).substr(1));
        // decimalValue() gives 0 both for "0" and for text without digits, so the first character
        // decides: "0" passes, "abc" and an empty leaf do not.
        if (decimalValue(m_strLeaf) == 0 && (m_strLeaf.empty() || m_strLeaf[0] != '0'))
            SetError(IDS_EXPR_INVALID_VARIABLE, m_strLeaf);
        return -1;
    }
    int top = -1;
    if (m_pLeft)
        top = std::max(top, m_pLeft->MaxVariableOfTree());
    if (m_pRight)
        top = std::max(top, m_pRight->MaxVariableOfTree());
    return top;
}

// Stores the pointer and not the count, so `counter` must outlive the evaluations. The number is
// compared by value, so "E01" is bound as variable 1.
bool CExprNode::BindVariable(int n, const int32_t* counter)
{
    if (m_nKind < 0) {
        if (!m_strLeaf.empty() && (m_strLeaf[0] == 'E' || m_strLeaf[0] == 'e') &&
            decimalValue(std::string_view(m_strLeaf).substr(1)) == n) {
            m_pCounter = counter;
            return true;
        }
        return false;
    }
    bool bound = false;
    // The call stands before "|| bound"; the other way round, a hit on the left would keep the
    // right side from being bound, and "E1 + E1" would lose its second counter.
    if (m_pLeft)
        bound = m_pLeft->BindVariable(n, counter) || bound;
    if (m_pRight)
        bound = m_pRight->BindVariable(n, counter) || bound;
    return bound;
}

int32_t CExprNode::Evaluate() const
{
    // An unbound "E3" falls through to decimalValue(), which finds no digit at its start and gives
    // 0.
    if (m_nKind < 0)
        return m_pCounter ? *m_pCounter : decimalValue(m_strLeaf);
    if (m_nIndex == OpParen)
        return m_pRight ? m_pRight->Evaluate() : 0;
    if (m_nIndex == OpNot)
        return m_pRight ? (m_pRight->Evaluate() == 0 ? 1 : 0) : 0;
    if ((m_nIndex == OpAdd || m_nIndex == OpSub) && !m_pLeft && m_pRight) {
        const int64_t r = m_pRight->Evaluate();
        return wrap(m_nIndex == OpAdd ? r : -r);
    }
    if (!m_pLeft || !m_pRight)
        return 0;
    if (m_nIndex == OpAnd)
        return m_pLeft->Evaluate() == 0 ? 0 : (m_pRight->Evaluate() != 0 ? 1 : 0);
    if (m_nIndex == OpOr)
        return m_pLeft->Evaluate() != 0 ? 1 : (m_pRight->Evaluate() != 0 ? 1 : 0);
    // Widened to 64 bits before the arithmetic: the quotient -2147483648 / -1 does not fit 32
    // bits, but here it becomes 2147483648 and wraps back to -2147483648.
    const int64_t l = m_pLeft->Evaluate();
    const int64_t r = m_pRight->Evaluate();
    switch (m_nIndex) {
    case OpMul:
        return wrap(l * r);
    case OpDiv:
        return wrap(l / (r == 0 ? 1 : r));
    case OpAdd:
        return wrap(l + r);
    case OpSub:
        return wrap(l - r);
    case OpEq:
        return l == r;
    case OpNe:
        return l != r;
    case OpGt:
        return l > r;
    case OpGe:
        return l >= r;
    case OpLt:
        return l < r;
    case OpLe:
        return l <= r;
    default:
        return 0;
    }
}

} // namespace searchtool
