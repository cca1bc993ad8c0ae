#include "platform/dao/JetSql.h"

#include "platform/dao/DaoError.h"
#include "platform/dao/TableDef.h"

#include <array>
#include <cctype>

namespace dao {

namespace {

enum class Tok { End, Word, Bracket, Number, String, Param, Op };

struct Token
{
    Tok kind = Tok::End;
    std::string text; // word, bracket contents, number, decoded string, operator
    size_t offset = 0;
};

[[noreturn]] void syntaxError(std::string_view jet, size_t offset, const std::string& what)
{
    std::string near(jet.substr(offset < jet.size() ? offset : jet.size(), 40));
    throw DaoError(err::SqlSyntax, "Syntax error (" + what + ") in query expression '" + near + "'.");
}

bool isWordStart(unsigned char c)
{
    return std::isalpha(c) || c == '_';
}
bool isWordChar(unsigned char c)
{
    return std::isalnum(c) || c == '_';
}

std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = s.size();
    while (true) {
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;
        Token t;
        t.offset = i;
        if (i >= n) {
            out.push_back(t);
            return out;
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (isWordStart(c)) {
            size_t b = i;
            while (i < n && isWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            t.kind = Tok::Word;
            t.text = std::string(s.substr(b, i - b));
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t b = i;
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            if (i < n && s[i] == '.') {
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                    ++i;
            }
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                size_t e = i + 1;
                if (e < n && (s[e] == '+' || s[e] == '-'))
                    ++e;
                if (e < n && std::isdigit(static_cast<unsigned char>(s[e]))) {
                    i = e;
                    while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                        ++i;
                }
            }
            if (i < n && isWordChar(static_cast<unsigned char>(s[i])))
                syntaxError(s, b, "malformed number");
            t.kind = Tok::Number;
            t.text = std::string(s.substr(b, i - b));
        } else if (c == '[') {
            size_t b = ++i;
            while (i < n && s[i] != ']' && s[i] != '[')
                ++i;
            if (i >= n || s[i] != ']' || i == b)
                syntaxError(s, t.offset, "bad bracketed name");
            t.kind = Tok::Bracket;
            t.text = std::string(s.substr(b, i - b));
            ++i;
        } else if (c == '"' || c == '\'') {
            const char q = static_cast<char>(c);
            ++i;
            std::string v;
            while (true) {
                if (i >= n)
                    syntaxError(s, t.offset, "missing closing quote");
                if (s[i] == q) {
                    if (i + 1 < n && s[i + 1] == q) {
                        v += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                v += s[i++];
            }
            t.kind = Tok::String;
            t.text = std::move(v);
        } else if (c == '?') {
            t.kind = Tok::Param;
            t.text = "?";
            ++i;
        } else if (c == '<' || c == '>') {
            t.kind = Tok::Op;
            t.text = std::string(1, static_cast<char>(c));
            ++i;
            if (i < n && (s[i] == '=' || (c == '<' && s[i] == '>')))
                t.text += s[i++];
        } else if (c == '=' || c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')' ||
                   c == ',' || c == '.' || c == ';') {
            t.kind = Tok::Op;
            t.text = std::string(1, static_cast<char>(c));
            ++i;
        } else {
            syntaxError(s, i, "unexpected character");
        }
        out.push_back(std::move(t));
    }
}

bool keywordIs(const Token& t, std::string_view kw)
{
    return t.kind == Tok::Word && sameName(t.text, kw);
}

constexpr std::array<std::string_view, 42> kReserved = {
    "select", "from",   "where",   "and",    "or",     "not",    "in",       "like",        "is",
    "null",   "as",     "inner",   "join",   "on",     "union",  "all",      "order",       "by",
    "group",  "having", "asc",     "desc",   "into",   "update", "set",      "delete",      "create",
    "unique", "index",  "drop",    "table",  "true",   "false",  "distinct", "distinctrow", "left",
    "right",  "outer",  "between", "exists", "values", "insert"};

bool isReserved(const Token& t)
{
    if (t.kind != Tok::Word)
        return false;
    for (std::string_view k : kReserved)
        if (sameName(t.text, k))
            return true;
    return false;
}

constexpr std::array<std::string_view, 5> kAggregates = {"count", "sum", "min", "max", "avg"};

struct Expr
{
    std::string sql;
    bool column = false;    // a plain (possibly qualified) column reference
    std::string fieldName;  // its field name when column
    std::string tableName;  // its qualifier when column
    bool aggregate = false; // holds an aggregate at this query level
};

struct SelectInfo
{
    std::string sql;
    bool simple = false; // one core, one table, nothing that merges rows
    std::string table;
    std::string listSql;
    std::string fromWhereSql; // " FROM ... WHERE ..." of the single core
    std::string orderSql;
    std::vector<std::string> itemFields;
    bool star = false;
    std::string intoTable;
};

class Parser
{
public:
    Parser(std::string_view text, const std::vector<Value>& params)
        : m_text(text), m_toks(tokenize(text)), m_in(params)
    {
    }

    JetStatement parse()
    {
        JetStatement st;
        const Token& t = peek();
        if (keywordIs(t, "select")) {
            SelectInfo info = parseSelect(true);
            if (!info.intoTable.empty()) {
                st.kind = JetStatement::Kind::SelectInto;
                st.table = info.intoTable;
                st.sourceTable = info.table;
                st.sql = info.sql;
            } else {
                st.kind = JetStatement::Kind::Select;
                st.sql = info.sql;
                if (info.simple) {
                    st.singleTable = true;
                    st.table = info.table;
                    st.keysetSql = "SELECT " + quoteIdentifier(info.table) + ".rowid" + info.fromWhereSql +
                                   info.orderSql;
                    st.itemFields = info.itemFields;
                }
                m_rowSqlPending = info.simple;
                m_rowList = info.listSql;
                m_rowTable = info.table;
            }
        } else if (keywordIs(t, "update")) {
            next();
            st.kind = JetStatement::Kind::Update;
            st.table = tableName();
            expectKeyword("set");
            std::string sql = "UPDATE " + quoteIdentifier(st.table) + " SET ";
            bool first = true;
            do {
                if (!first)
                    sql += ", ";
                first = false;
                std::string col = columnName();
                expectOp("=");
                Expr e = parseExpr();
                sql += col + " = " + e.sql;
            } while (acceptOp(","));
            if (acceptKeyword("where"))
                sql += " WHERE " + parseExpr().sql;
            st.sql = sql;
        } else if (keywordIs(t, "delete")) {
            next();
            st.kind = JetStatement::Kind::Delete;
            acceptOp("*");
            expectKeyword("from");
            st.table = tableName();
            std::string sql = "DELETE FROM " + quoteIdentifier(st.table);
            if (acceptKeyword("where"))
                sql += " WHERE " + parseExpr().sql;
            st.sql = sql;
        } else if (keywordIs(t, "create")) {
            next();
            st.kind = JetStatement::Kind::CreateIndex;
            st.uniqueIndex = acceptKeyword("unique");
            expectKeyword("index");
            st.indexName = plainName("index name");
            expectKeyword("on");
            st.table = tableName();
            expectOp("(");
            do {
                st.indexFields.push_back(plainName("field name"));
                if (acceptKeyword("desc"))
                    fail("descending index");
                acceptKeyword("asc");
            } while (acceptOp(","));
            expectOp(")");
            std::string sql = std::string("CREATE ") + (st.uniqueIndex ? "UNIQUE " : "") + "INDEX " +
                              quoteIdentifier(st.table + "__" + st.indexName) + " ON " +
                              quoteIdentifier(st.table) + " (";
            for (size_t i = 0; i < st.indexFields.size(); ++i)
                sql += (i ? ", " : "") + quoteIdentifier(st.indexFields[i]);
            st.sql = sql + ")";
        } else if (keywordIs(t, "drop")) {
            next();
            expectKeyword("table");
            st.kind = JetStatement::Kind::DropTable;
            st.table = tableName();
            st.sql = "DROP TABLE " + quoteIdentifier(st.table);
        } else {
            fail("statement not supported");
        }
        acceptOp(";");
        if (peek().kind != Tok::End)
            fail("unexpected text after the statement");
        if (m_next != m_in.size())
            throw DaoError(err::TooFewParameters, "The statement has " + std::to_string(m_next) +
                                                      " parameter(s) but " + std::to_string(m_in.size()) +
                                                      " value(s) were given.");
        st.params = std::move(m_out);
        st.paramSources = std::move(m_sources);
        if (m_rowSqlPending)
            st.rowSql = "SELECT " + m_rowList + " FROM " + quoteIdentifier(m_rowTable) + " WHERE " +
                        quoteIdentifier(m_rowTable) + ".rowid = ?" + std::to_string(st.params.size() + 1);
        return st;
    }

private:
    // --- tokens ---
    const Token& peek(size_t ahead = 0) const
    {
        size_t i = m_pos + ahead;
        return i < m_toks.size() ? m_toks[i] : m_toks.back();
    }
    const Token& next()
    {
        const Token& t = peek();
        if (m_pos < m_toks.size() - 1)
            ++m_pos;
        return t;
    }
    [[noreturn]] void fail(const std::string& what) const { syntaxError(m_text, peek().offset, what); }
    bool isOp(std::string_view op, size_t ahead = 0) const
    {
        return peek(ahead).kind == Tok::Op && peek(ahead).text == op;
    }
    bool acceptOp(std::string_view op)
    {
        if (!isOp(op))
            return false;
        next();
        return true;
    }
    void expectOp(std::string_view op)
    {
        if (!acceptOp(op))
            fail("expected '" + std::string(op) + "'");
    }
    bool acceptKeyword(std::string_view kw)
    {
        if (!keywordIs(peek(), kw))
            return false;
        next();
        return true;
    }
    void expectKeyword(std::string_view kw)
    {
        if (!acceptKeyword(kw))
            fail("expected " + std::string(kw));
    }
    bool atName() const
    {
        return peek().kind == Tok::Bracket || (peek().kind == Tok::Word && !isReserved(peek()));
    }
    std::string plainName(const char* what)
    {
        if (!atName())
            fail(std::string("expected ") + what);
        return next().text;
    }
    std::string tableName() { return plainName("table name"); }
    std::string columnName() { return quoteIdentifier(plainName("field name")); }

    std::string addParam(Value v, int source = -1)
    {
        m_out.push_back(std::move(v));
        m_sources.push_back(source);
        return "?" + std::to_string(m_out.size());
    }

    struct Depth
    {
        explicit Depth(Parser& p) : p(p)
        {
            if (++p.m_depth > 64)
                p.fail("nested too deeply");
        }
        ~Depth() { --p.m_depth; }
        Parser& p;
    };

    // --- select ---
    SelectInfo parseSelect(bool topLevel)
    {
        Depth d(*this);
        SelectInfo info = parseCore(topLevel);
        std::string sql = info.sql;
        int cores = 1;
        while (acceptKeyword("union")) {
            bool all = acceptKeyword("all");
            if (!keywordIs(peek(), "select"))
                fail("expected select after union");
            SelectInfo more = parseCore(false);
            sql += std::string(all ? " UNION ALL " : " UNION ") + more.sql;
            ++cores;
        }
        if (acceptKeyword("order")) {
            expectKeyword("by");
            std::string order = " ORDER BY ";
            bool first = true;
            do {
                Expr e = parseExpr();
                order += (first ? "" : ", ") + e.sql + " COLLATE JETTEXT";
                first = false;
                if (acceptKeyword("desc"))
                    order += " DESC";
                else
                    acceptKeyword("asc");
            } while (acceptOp(","));
            sql += order;
            info.orderSql = order;
        }
        if (cores > 1) {
            info.simple = false;
            if (!info.intoTable.empty())
                fail("select into with union");
        }
        info.sql = sql;
        return info;
    }

    SelectInfo parseCore(bool topLevel)
    {
        SelectInfo info;
        expectKeyword("select");
        bool distinct = false;
        if (acceptKeyword("distinct"))
            distinct = true;
        bool distinctRow = acceptKeyword("distinctrow");
        std::string list;
        bool aggregate = false;
        bool first = true;
        do {
            if (!first)
                list += ", ";
            first = false;
            if (acceptOp("*")) {
                list += "*";
                info.star = true;
                info.itemFields.push_back("*");
                continue;
            }
            if (atName() && isOp(".", 1) && isOp("*", 2)) {
                std::string t = next().text;
                next();
                next();
                list += quoteIdentifier(t) + ".*";
                info.star = true;
                info.itemFields.push_back("*");
                continue;
            }
            Expr e = parseExpr();
            aggregate = aggregate || e.aggregate;
            list += e.sql;
            if (acceptKeyword("as"))
                list += " AS " + quoteIdentifier(plainName("alias"));
            info.itemFields.push_back(e.column ? e.fieldName : std::string());
        } while (acceptOp(","));

        if (keywordIs(peek(), "into")) {
            next();
            if (!topLevel || distinct || distinctRow || list != "*")
                fail("select into needs the form select * into T from S");
            info.intoTable = tableName();
        }

        expectKeyword("from");
        std::string from = " FROM ";
        info.table = tableName();
        from += quoteIdentifier(info.table);
        int tables = 1;
        while (true) {
            bool inner = acceptKeyword("inner");
            if (!acceptKeyword("join")) {
                if (inner)
                    fail("expected join");
                break;
            }
            from += " INNER JOIN " + quoteIdentifier(tableName());
            expectKeyword("on");
            from += " ON " + parseExpr().sql;
            ++tables;
        }
        if (tables > 1 && !info.intoTable.empty())
            fail("select into from a join");
        if (distinctRow && tables > 1)
            fail("distinctrow over a join");
        if (acceptKeyword("where"))
            from += " WHERE " + parseExpr().sql;
        bool grouped = false;
        if (acceptKeyword("group")) {
            expectKeyword("by");
            grouped = true;
            from += " GROUP BY ";
            bool f = true;
            do {
                from += (f ? "" : ", ") + parseExpr().sql;
                f = false;
            } while (acceptOp(","));
            if (acceptKeyword("having"))
                from += " HAVING " + parseExpr().sql;
        }
        info.listSql = list;
        info.fromWhereSql = from;
        info.sql = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + list + from;
        info.simple = tables == 1 && !distinct && !aggregate && !grouped;
        return info;
    }

    // --- expressions ---
    Expr parseExpr()
    {
        Depth d(*this);
        Expr l = parseAnd();
        while (acceptKeyword("or")) {
            Expr r = parseAnd();
            l = combine(l.sql + " OR " + r.sql, l, r);
        }
        return l;
    }

    static Expr combine(std::string sql, const Expr& a, const Expr& b)
    {
        Expr e;
        e.sql = std::move(sql);
        e.aggregate = a.aggregate || b.aggregate;
        return e;
    }

    Expr parseAnd()
    {
        Expr l = parseNot();
        while (acceptKeyword("and")) {
            Expr r = parseNot();
            l = combine(l.sql + " AND " + r.sql, l, r);
        }
        return l;
    }

    Expr parseNot()
    {
        if (acceptKeyword("not")) {
            Depth d(*this);
            Expr e = parseNot();
            e.sql = "NOT " + e.sql;
            e.column = false;
            return e;
        }
        return parseComparison();
    }

    static std::string collated(const Expr& e) { return e.column ? e.sql : e.sql + " COLLATE JETTEXT"; }

    Expr parseComparison()
    {
        Expr l = parseAdditive();
        const Token& t = peek();
        if (t.kind == Tok::Op && (t.text == "=" || t.text == "<>" || t.text == "<" || t.text == ">" ||
                                  t.text == "<=" || t.text == ">=")) {
            std::string op = next().text;
            Expr r = parseAdditive();
            return combine(collated(l) + " " + op + " " + r.sql, l, r);
        }
        bool negated = false;
        if (keywordIs(t, "not") && (keywordIs(peek(1), "like") || keywordIs(peek(1), "in"))) {
            next();
            negated = true;
        }
        if (acceptKeyword("like")) {
            Expr r = parseAdditive();
            return combine(std::string(negated ? "NOT " : "") + "jetlike(" + l.sql + ", " + r.sql + ")", l,
                           r);
        }
        if (acceptKeyword("in")) {
            expectOp("(");
            std::string list;
            Expr agg;
            if (keywordIs(peek(), "select")) {
                list = parseSelect(false).sql;
            } else {
                bool first = true;
                do {
                    Expr item = parseAdditive();
                    agg.aggregate = agg.aggregate || item.aggregate;
                    list += (first ? "" : ", ") + item.sql;
                    first = false;
                } while (acceptOp(","));
            }
            expectOp(")");
            return combine(collated(l) + (negated ? " NOT IN (" : " IN (") + list + ")", l, agg);
        }
        if (negated)
            fail("expected like or in");
        if (acceptKeyword("is")) {
            bool isNot = acceptKeyword("not");
            expectKeyword("null");
            Expr e = l;
            e.sql = l.sql + (isNot ? " IS NOT NULL" : " IS NULL");
            e.column = false;
            return e;
        }
        return l;
    }

    Expr parseAdditive()
    {
        Expr l = parseMultiplicative();
        while (isOp("+") || isOp("-")) {
            bool plus = next().text == "+";
            Expr r = parseMultiplicative();
            l = combine(plus ? "jetplus(" + l.sql + ", " + r.sql + ")" : l.sql + " - " + r.sql, l, r);
        }
        return l;
    }

    Expr parseMultiplicative()
    {
        Expr l = parseUnary();
        while (isOp("*") || isOp("/")) {
            std::string op = next().text;
            Expr r = parseUnary();
            l = combine(l.sql + " " + op + " " + r.sql, l, r);
        }
        return l;
    }

    Expr parseUnary()
    {
        if (acceptOp("-")) {
            Depth d(*this);
            Expr e = parseUnary();
            e.sql = "-" + e.sql;
            e.column = false;
            return e;
        }
        return parsePrimary();
    }

    Expr parsePrimary()
    {
        Expr e;
        const Token& t = peek();
        switch (t.kind) {
        case Tok::Number:
            e.sql = next().text;
            return e;
        case Tok::String:
            e.sql = addParam(Value(next().text));
            return e;
        case Tok::Param:
            next();
            if (m_next >= m_in.size())
                throw DaoError(err::TooFewParameters,
                               "Too few parameters. Expected " + std::to_string(m_next + 1) + ".");
            e.sql = addParam(m_in[m_next], static_cast<int>(m_next));
            ++m_next;
            return e;
        case Tok::Op:
            if (t.text == "(") {
                next();
                if (keywordIs(peek(), "select")) {
                    e.sql = "(" + parseSelect(false).sql + ")";
                } else {
                    Expr inner = parseExpr();
                    e.sql = "(" + inner.sql + ")";
                    e.aggregate = inner.aggregate;
                }
                expectOp(")");
                return e;
            }
            fail("unexpected '" + t.text + "'");
        case Tok::Word:
            if (keywordIs(t, "true") || keywordIs(t, "false")) {
                e.sql = keywordIs(next(), "true") ? "1" : "0";
                return e;
            }
            if (keywordIs(t, "null")) {
                next();
                e.sql = "NULL";
                return e;
            }
            if (isOp("(", 1)) {
                std::string fn = next().text;
                bool known = false;
                for (std::string_view a : kAggregates)
                    known = known || sameName(fn, a);
                if (!known)
                    fail("function " + fn + " not supported");
                next(); // (
                std::string lower;
                for (char c : fn)
                    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (acceptOp("*")) {
                    if (lower != "count")
                        fail("only count takes *");
                    e.sql = "count(*)";
                } else {
                    Expr arg = parseExpr();
                    if (arg.aggregate)
                        fail("nested aggregate");
                    e.sql = lower + "(" + arg.sql + ")";
                }
                expectOp(")");
                e.aggregate = true;
                return e;
            }
            [[fallthrough]];
        case Tok::Bracket: {
            if (isReserved(t))
                fail("unexpected " + t.text);
            std::string first = next().text;
            e.column = true;
            if (isOp(".") &&
                (peek(1).kind == Tok::Bracket || (peek(1).kind == Tok::Word && !isReserved(peek(1))))) {
                next();
                std::string second = next().text;
                e.sql = quoteIdentifier(first) + "." + quoteIdentifier(second);
                e.tableName = first;
                e.fieldName = second;
            } else {
                e.sql = quoteIdentifier(first);
                e.fieldName = first;
            }
            return e;
        }
        case Tok::End:
            fail("unexpected end of statement");
        }
        fail("unexpected token");
    }

    std::string_view m_text;
    std::vector<Token> m_toks;
    size_t m_pos = 0;
    const std::vector<Value>& m_in;
    size_t m_next = 0;
    std::vector<Value> m_out;
    std::vector<int> m_sources;
    int m_depth = 0;
    bool m_rowSqlPending = false;
    std::string m_rowList;
    std::string m_rowTable;
};

} // namespace

JetStatement translateJetSql(std::string_view jetSql, const std::vector<Value>& params)
{
    Parser p(jetSql, params);
    return p.parse();
}

std::string quoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

} // namespace dao
