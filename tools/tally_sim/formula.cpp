/*
 * Turns a filter formula written as text into a tree of nodes and tests that tree against the
 * field values of one object at a time. Formula::parse runs the text through tokenize and hands
 * the tokens to Parser, whose methods call one another from the loosest operator to the tightest.
 * Text that either step cannot take yields no formula at all, never a partial one.
 * Formula::matches then walks the finished tree with evaluate, which asks the FieldReader for a
 * field only when it reaches that operand. The tree is not changed by evaluation, so one parsed
 * formula can be tested against many objects.
 */
#include "formula.h"

#include "envelope.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tallysim {

// Which members count depends on op: And, Or and Compare use left and right, Not uses left only,
// and an Operand uses field or, when field is empty, constant.
struct Formula::Node {
    enum class Op { And, Or, Not, Compare, Operand };
    Op op = Op::Operand;
    std::string_view comparison; // ">", ">=", "<", "<=", "=", "<>"
    std::shared_ptr<const Node> left;
    std::shared_ptr<const Node> right;
    std::string field; // set for a $field operand
    Value constant;
};

namespace {

using NodePtr = std::shared_ptr<const Formula::Node>;
using Node = Formula::Node;

// The text is already normalised: fields and words are in upper case, strings and dates have lost
// their quotes, and each comparison has a single spelling.
struct Token {
    enum class Kind { Field, Number, Date, String, Word, Symbol };
    Kind kind;
    std::string text;
};

// Splits the text from left to right, and gives up on the first character or unclosed quote it
// cannot place. Whether the tokens make sense together is left to Parser, so an unknown word still
// passes here.
std::optional<std::vector<Token>> tokenize(const std::string& s) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const auto identifierEnd = [&](std::size_t from) {
        while (from < s.size() &&
               (std::isalnum(static_cast<unsigned char>(s[from])) || s[from] == '_' || s[from] == '.')) {
            ++from;
        }
        return from;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.compare(i, 7, "$$Date:") == 0 || s.compare(i, 7, "$$DATE:") == 0) {
            i += 7;
            while (i < s.size() && s[i] == ' ') {
                ++i;
            }
            if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) {
                return std::nullopt;
            }
            // The closing quote must be the same character as the opening one; a date may use
            // either kind, while a plain string takes double quotes only.
            const std::size_t close = s.find(s[i], i + 1);
            if (close == std::string::npos) {
                return std::nullopt;
            }
            tokens.push_back({Token::Kind::Date, s.substr(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c == '$' && i + 1 < s.size() && s[i + 1] != '$') {
            // A name after a single $ is a field; $$ reaches this far only for functions other
            // than $$Date, and those fail the whole formula. The FieldReader is therefore asked
            // for upper-case names.
            const std::size_t end = identifierEnd(i + 1);
            tokens.push_back({Token::Kind::Field, upper(s.substr(i + 1, end - i - 1))});
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // A minus counts only as the sign of a number, since there is no arithmetic: "5-3"
            // gives the numbers 5 and -3, which the parser refuses as two operands in a row.
            std::size_t end = i + 1;
            while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.')) {
                ++end;
            }
            tokens.push_back({Token::Kind::Number, s.substr(i, end - i)});
            i = end;
        } else if (c == '"') {
            const std::size_t close = s.find('"', i + 1);
            if (close == std::string::npos) {
                return std::nullopt;
            }
            tokens.push_back({Token::Kind::String, s.substr(i + 1, close - i - 1)});
            i = close + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            const std::size_t end = identifierEnd(i);
            tokens.push_back({Token::Kind::Word, upper(s.substr(i, end - i))});
            i = end;
        } else if (c == '>' || c == '<' || c == '=' || c == '!') {
            std::string op(1, c);
            if (i + 1 < s.size() && (s[i + 1] == '=' || (c == '<' && s[i + 1] == '>'))) {
                op += s[i + 1];
            }
            if (op == "!") {
                return std::nullopt;
            }
            tokens.push_back({Token::Kind::Symbol, op == "==" ? "=" : op == "!=" ? "<>" : op});
            // Advances by the spelling in the source, not the stored one: "==" is kept as "=" but
            // still takes up two characters.
            i += op.size();
        } else if (c == '(' || c == ')') {
            tokens.push_back({Token::Kind::Symbol, std::string(1, c)});
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

// Recursive descent over the tokens, with "at" as the next one to read. A null node means failure
// and is passed up through every level, so no method needs to move "at" back.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens)
        : tokens(std::move(tokens)) {}

    NodePtr parseAll() {
        NodePtr node = parseOr();
        // Leftover tokens are a failure too, so "$A = 1 = 2" is refused: a comparison takes one
        // operator, and the second "=" remains unread.
        return node && at == tokens.size() ? node : nullptr;
    }

private:
    std::vector<Token> tokens;
    std::size_t at = 0;

    // Moves past the token only when it matches, so a caller can try one alternative after
    // another.
    bool word(const char* w) {
        if (at < tokens.size() && tokens[at].kind == Token::Kind::Word && tokens[at].text == w) {
            ++at;
            return true;
        }
        return false;
    }
    bool symbol(const char* s) {
        if (at < tokens.size() && tokens[at].kind == Token::Kind::Symbol && tokens[at].text == s) {
            ++at;
            return true;
        }
        return false;
    }

    static NodePtr join(Node::Op op, NodePtr left, NodePtr right) {
        auto node = std::make_shared<Node>();
        node->op = op;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    // OR binds loosest because each of its sides is a whole parseAnd: "$A OR $B AND $C" becomes $A
    // OR ($B AND $C). Repeated operators group from the left.
    NodePtr parseOr() {
        NodePtr left = parseAnd();
        while (left && word("OR")) {
            NodePtr right = parseAnd();
            left = right ? join(Node::Op::Or, left, right) : nullptr;
        }
        return left;
    }
    NodePtr parseAnd() {
        NodePtr left = parseNot();
        while (left && word("AND")) {
            NodePtr right = parseNot();
            left = right ? join(Node::Op::And, left, right) : nullptr;
        }
        return left;
    }
    NodePtr parseNot() {
        if (word("NOT")) {
            // NOT covers the whole comparison after it, so "NOT $A = 1" means NOT ($A = 1), but it
            // stops before an AND or OR.
            NodePtr inner = parseNot();
            return inner ? join(Node::Op::Not, inner, nullptr) : nullptr;
        }
        if (symbol("(")) {
            NodePtr inner = parseOr();
            return inner && symbol(")") ? inner : nullptr;
        }
        NodePtr left = operand();
        if (!left) {
            return nullptr;
        }
        for (const char* op : {">=", "<=", "<>", ">", "<", "="}) {
            if (symbol(op)) {
                NodePtr right = operand();
                if (!right) {
                    return nullptr;
                }
                auto node = std::make_shared<Node>();
                node->op = Node::Op::Compare;
                // The view stays valid for the life of the node because it points at a string
                // literal.
                node->comparison = op;
                node->left = left;
                node->right = right;
                return node;
            }
        }
        return left; // a logical field or constant on its own
    }
    NodePtr operand() {
        if (at >= tokens.size()) {
            return nullptr;
        }
        const Token token = tokens[at++];
        auto node = std::make_shared<Node>();
        switch (token.kind) {
        case Token::Kind::Field:
            node->field = token.text;
            return node;
        case Token::Kind::Number:
            node->constant = Value::of(std::strtod(token.text.c_str(), nullptr));
            return node;
        case Token::Kind::String:
            node->constant = Value::of(token.text);
            return node;
        case Token::Kind::Date: {
            const auto date = Date::fromTdl(trimmed(token.text));
            // An unreadable date fails the parse, rather than becoming a value that never matches.
            if (!date) {
                return nullptr;
            }
            node->constant = Value::of(*date);
            return node;
        }
        case Token::Kind::Word:
            if (token.text == "YES" || token.text == "TRUE") {
                node->constant = Value::truth(true);
                return node;
            }
            if (token.text == "NO" || token.text == "FALSE") {
                node->constant = Value::truth(false);
                return node;
            }
            return nullptr;
        case Token::Kind::Symbol:
            return nullptr;
        }
        return nullptr;
    }
};

// -1, 0 or 1, or absent when the two cannot be compared.
std::optional<int> compare(const Value& a, const Value& b) {
    const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.kind == Value::Kind::Missing || b.kind == Value::Kind::Missing) {
        return std::nullopt;
    }
    if (a.kind == Value::Kind::Date && b.kind == Value::Kind::Date) {
        return order(a.date.serial(), b.date.serial());
    }
    if (a.kind == Value::Kind::Number && b.kind == Value::Kind::Number) {
        return order(a.number, b.number);
    }
    if (a.kind == Value::Kind::Logical && b.kind == Value::Kind::Logical) {
        return order(a.logical, b.logical);
    }
    if (a.kind == Value::Kind::String && b.kind == Value::Kind::String) {
        return order(upper(a.text), upper(b.text));
    }
    return std::nullopt;
}

// Anything that is not a logical value counts as false under AND, OR and NOT, so NOT of a number
// or a missing value is false as well.
Value evaluate(const Node& node, const FieldReader& field) {
    switch (node.op) {
    case Node::Op::Operand:
        return node.field.empty() ? node.constant : field(node.field);
    case Node::Op::Not: {
        const Value inner = evaluate(*node.left, field);
        return Value::truth(inner.kind == Value::Kind::Logical && !inner.logical);
    }
    case Node::Op::And:
    case Node::Op::Or: {
        const Value left = evaluate(*node.left, field);
        const bool l = left.kind == Value::Kind::Logical && left.logical;
        if (node.op == Node::Op::And && !l) {
            return Value::truth(false);
        }
        if (node.op == Node::Op::Or && l) {
            return Value::truth(true);
        }
        // Reached only when the left side has not settled the answer, so the right side alone
        // decides it.
        const Value right = evaluate(*node.right, field);
        return Value::truth(right.kind == Value::Kind::Logical && right.logical);
    }
    case Node::Op::Compare: {
        const auto c = compare(evaluate(*node.left, field), evaluate(*node.right, field));
        // Without an order every operator gives false, "<>" included. For a missing $A, "$A <> 1"
        // is therefore false while "NOT $A = 1" is true.
        if (!c) {
            return Value::truth(false);
        }
        const std::string_view op = node.comparison;
        return Value::truth(op == ">"    ? *c > 0
                            : op == ">=" ? *c >= 0
                            : op == "<"  ? *c < 0
                            : op == "<=" ? *c <= 0
                            : op == "="  ? *c == 0
                                         : *c != 0);
    }
    }
    return Value::truth(false);
}

} // namespace

std::optional<Formula> Formula::parse(const std::string& expression) {
    auto tokens = tokenize(expression);
    if (!tokens) {
        return std::nullopt;
    }
    NodePtr root = Parser(std::move(*tokens)).parseAll();
    if (!root) {
        return std::nullopt;
    }
    Formula formula;
    formula.root = std::move(root);
    return formula;
}

// Needs the root that parse sets on each formula it returns. A result that is not logical, such as
// a lone number, is no match.
bool Formula::matches(const FieldReader& field) const {
    const Value result = evaluate(*root, field);
    return result.kind == Value::Kind::Logical && result.logical;
}

} // namespace tallysim
