#pragma once
// CExprNode: the file-selection expression of a script ("E1 OR E2", "E1 AND E2 >= 2"): a file counts when
// the expression is non-zero, where E<n> is item n's count in that file.
//
// Operators, loosest binding last: "(" ... ")", "*" "/", "+" "-", "=", "!=", ">", ">=", "<", "<=", "NOT",
// "AND", "OR" (matched without regard to case, anywhere in the text). A node splits at the operator that
// binds most loosely, the rightmost among equals, so operators associate to the left. Unary "+" and "-"
// take 0 as their left side. Values are 32-bit signed; sums, products and quotients are computed in 64
// bits and wrap, and a divisor of 0 counts as 1.
//
// Errors never throw: Parse() returns 0 and ErrorText()/ErrorNumber() say what was wrong, with the
// messages 3020-3024 of the string table ("Missing right parenthesis", ...). The caller reports a variable
// above its item count with VariableErrorText() (3019). Texts longer than kMaxExpressionLength are refused,
// which bounds the parser's and evaluator's depth.
//
//   searchtool::CExprNode root;
//   int top = root.Parse("E1 AND E2");          // 2; 0 = failed (see root.ErrorText())
//   root.BindVariable(1, &item1.m_nFileHits);
//   root.BindVariable(2, &item2.m_nFileHits);
//   bool take = root.Evaluate() != 0;
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace searchtool {

inline constexpr size_t kMaxExpressionLength = 4096;

enum ExprMessageId {
    IDS_EXPR_CANNOT_USE_VARIABLE = 3019,
    IDS_EXPR_INVALID_VARIABLE = 3020,
    IDS_EXPR_MISSING_RIGHT_PAREN = 3021,
    IDS_EXPR_MISSING_RIGHT_ARGUMENT = 3022,
    IDS_EXPR_MISSING_ARGUMENT = 3023,
    IDS_EXPR_UNEXPECTED_OPERATOR = 3024,
};

class CExprNode
{
public:
    CExprNode() = default;
    ~CExprNode() = default;
    CExprNode(const CExprNode&) = delete;
    CExprNode& operator=(const CExprNode&) = delete;

    // Parses `text` into this (fresh) node and checks its leaves. Returns the highest variable number
    // used, -1 when there is none, 0 when the parse failed.
    int Parse(std::string_view text);
    // The highest n of the leaves "E<n>", -1 when none; sets the error of a leaf that is neither.
    int MaxVariable();
    // Binds every leaf E<n> to `counter`; true when any leaf was bound.
    bool BindVariable(int n, const int32_t* counter);
    int32_t Evaluate() const;

    // Empty / 0 while the last Parse succeeded.
    const std::string& ErrorText() const { return m_error->text; }
    int ErrorNumber() const { return m_error->number; }

    // "Cannot use variable E<n>" for a variable above the item count.
    static std::string VariableErrorText(long n);

    // For tests and the script editor: how a node looks.
    const std::string& OperatorText() const { return m_strOp; }
    const std::string& LeafText() const { return m_strLeaf; }
    const CExprNode* Left() const { return m_pLeft.get(); }
    const CExprNode* Right() const { return m_pRight.get(); }

private:
    struct Error
    {
        std::string text;
        int number = 0;
    };
    void ParseNode(std::string_view text);
    void SetError(int number, const std::string& arg);
    int MaxVariableOfTree();

    std::string m_strOp;
    int m_nKind = -1;  // precedence kind; -1 for a leaf
    int m_nIndex = -1; // place in the operator table
    bool m_bUnary = false;
    std::string m_strLeaf;
    const int32_t* m_pCounter = nullptr;
    std::unique_ptr<CExprNode> m_pLeft;
    std::unique_ptr<CExprNode> m_pRight;
    // Shared by the nodes of one tree, so the root reports what any node found.
    std::shared_ptr<Error> m_error = std::make_shared<Error>();
};

} // namespace searchtool
