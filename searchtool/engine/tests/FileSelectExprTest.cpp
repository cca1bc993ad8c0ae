/*
 * Checks the expression parser and evaluator that turn text such as "E1 OR E2" into a tree of
 * CExprNode objects. The first test parses good and bad texts and compares the return value, the
 * error state and a printed form of the tree. The second binds int32_t counters to the numbered
 * variables and evaluates. Parse must come before BindVariable, since binding looks for variables
 * in the parsed tree, and Evaluate reads the counters through the pointers it was given.
 */
#include "searchtool/engine/records/FileSelectExpr.h"

#include <climits>
#include <gtest/gtest.h>

using namespace searchtool;

namespace {

// The tree in prefix form: leaves as they are, operators as "(op left right)".
std::string shape(const CExprNode* n)
{
    // A prefix operator has no left child, so "-E1" prints as "(- _ E1)".
    if (!n)
        return "_";
    if (n->OperatorText().empty())
        return n->LeafText();
    return "(" + n->OperatorText() + " " + shape(n->Left()) + " " + shape(n->Right()) + ")";
}

} // namespace

TEST(FileSelectExpr, ParseShapesAndErrors)
{
    struct Case
    {
        const char* text;
        // Highest variable number used, -1 for a valid text without variables, and 0 for a failed
        // parse; "E1 OR E2 AND E3" gives 3.
        int result;
        // An opening parenthesis stays in the tree as a prefix operator, which is why a group
        // prints as "(( _ ...)".
        const char* tree;  // when parsed
        const char* error; // when not
    };
    const Case cases[] = {
        {"E1 OR E2 AND E3", 3, "(OR E1 (AND E2 E3))", ""},
        {"E1 - E2 - E3", 3, "(- (- E1 E2) E3)", ""},
        {"E1 = E2 = 1", 2, "(= (= E1 E2) 1)", ""},
        {"-E1", 1, "(- _ E1)", ""},
        {"(E1 OR E2) AND E3", 3, "(AND (( _ (OR E1 E2)) E3)", ""},
        {"e2 and e1", 2, "(AND e2 e1)", ""},
        {"NOT E1", 1, "(NOT _ E1)", ""},
        {"E1 >= 2", 1, "(>= E1 2)", ""},
        {"E1 != 0", 1, "(!= E1 0)", ""},
        {"5", -1, "5", ""},
        {"0", -1, "0", ""},
        {"  E7  ", 7, "E7", ""},
        {"* E1", 0, "", "Missing argument for operator *"},
        {"E1 AND", 0, "", "Missing right argument for operator AND"},
        {"E1 AND   ", 0, "", "Missing right argument for operator AND"},
        {"E1 NOT E2", 0, "", "Unexpected operator NOT or left parameter not needed"},
        {"E1 (E2)", 0, "", "Unexpected operator ( or left parameter not needed"},
        {"(E1 OR E2", 0, "", "Missing right parenthesis"},
        {"X5", 0, "", "Invalid variable X5"},
        {"E1 OR X5", 0, "", "Invalid variable X5"},
        {"()", 0, "", "Missing right argument for operator ("},
    };
    for (const auto& c : cases) {
        CExprNode root;
        EXPECT_EQ(root.Parse(c.text), c.result) << c.text;
        EXPECT_EQ(root.ErrorText(), c.error) << c.text;
        // Number and text of an error must agree: both set, or neither.
        EXPECT_EQ(root.ErrorNumber() != 0, *c.error != 0) << c.text;
        if (!*c.error) {
            EXPECT_EQ(shape(&root), c.tree) << c.text;
        }
    }
    EXPECT_EQ(CExprNode::VariableErrorText(4), "Cannot use variable E4");

    CExprNode tooLong;
    EXPECT_EQ(tooLong.Parse(std::string(kMaxExpressionLength + 1, '1')), 0);
    EXPECT_FALSE(tooLong.ErrorText().empty());
    // The longest accepted text nests deeply without trouble.
    CExprNode deep;
    std::string nested = std::string(2000, '(') + "E1" + std::string(2000, ')');
    EXPECT_EQ(deep.Parse(nested), 1);
    // Builds "E1+E1+...+E2" up to the length limit, which makes a chain leaning to one side
    // instead of nested parentheses.
    std::string sum;
    while (sum.size() + 5 < kMaxExpressionLength)
        sum += "E1+";
    sum += "E2";
    CExprNode chain;
    EXPECT_EQ(chain.Parse(sum), 2);
    int32_t one = 1;
    chain.BindVariable(1, &one);
    // With n copies of "E1+" the length is 3n + 2, so dividing by 3 gives n. Each E1 adds 1 and
    // the unbound E2 adds 0.
    EXPECT_EQ(chain.Evaluate(), static_cast<int32_t>(sum.size() / 3));
}

TEST(FileSelectExpr, EvaluateOnBoundCounters)
{
    struct Case
    {
        const char* text;
        int32_t e1, e2, e3;
        // Comparisons and logic give 0 or 1, so "E1 = E2 = 1" with 4 and 4 becomes 1 = 1. Division
        // by zero returns the left operand, and INT32_MAX * 2 keeps the low 32 bits, -2.
        int32_t value;
    };
    const Case cases[] = {
        {"E1 OR E2", 0, 0, 0, 0},
        {"E1 OR E2", 0, 3, 0, 1},
        {"E1 AND E2", 2, 0, 0, 0},
        {"E1 AND E2", 2, 5, 0, 1},
        {"E1 >= 2", 1, 0, 0, 0},
        {"E1 >= 2", 2, 0, 0, 1},
        {"E1 - E2 - E3", 10, 3, 2, 5},
        {"E1 / 0", 7, 0, 0, 7},
        {"E1 / E2", -7, 2, 0, -3},
        {"E1 * E2 + E3", 3, 4, 5, 17},
        {"E1 + E2 * E3", 3, 4, 5, 23},
        {"NOT E1", 0, 0, 0, 1},
        {"NOT E1", 9, 0, 0, 0},
        {"-E1 < E2", 5, -4, 0, 1},
        {"E1 <= E2", 5, 5, 0, 1},
        {"E1 > E2", 5, 5, 0, 0},
        {"E1 = E2 = 1", 4, 4, 0, 1},
        {"E1 != E2", 4, 4, 0, 0},
        {"(E1 + E2) * E3", 1, 2, 3, 9},
        {"E1 * E2", INT32_MAX, 2, 0, -2}, // wraps, never traps
        {"E1 / E2", INT32_MIN, -1, 0, INT32_MIN},
        {"E1 + E2", INT32_MAX, 1, 0, INT32_MIN},
        {"E4 + 2", 1, 1, 1, 2}, // unbound: its text read as a number, 0
    };
    for (const auto& c : cases) {
        CExprNode root;
        ASSERT_NE(root.Parse(c.text), 0) << c.text;
        int32_t e[] = {c.e1, c.e2, c.e3};
        for (int k = 1; k <= 3; ++k)
            root.BindVariable(k, &e[k - 1]);
        EXPECT_EQ(root.Evaluate(), c.value) << c.text;
    }
    CExprNode root;
    ASSERT_EQ(root.Parse("E1 OR E1"), 1);
    int32_t count = 0;
    EXPECT_TRUE(root.BindVariable(1, &count));
    // E2 does not occur in the text, so there is nothing to bind.
    EXPECT_FALSE(root.BindVariable(2, &count));
    EXPECT_EQ(root.Evaluate(), 0);
    count = 1; // evaluated per file on the counters' current values
    EXPECT_EQ(root.Evaluate(), 1);
}
