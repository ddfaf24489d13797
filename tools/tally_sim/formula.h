#pragma once

#include "sim_date.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tallysim {

// A value of a TDL expression: a number, a date, a truth value or a string.
struct Value {
    enum class Kind { Missing, Number, Date, Logical, String };
    Kind kind = Kind::Missing;
    double number = 0.0;
    Date date;
    bool logical = false;
    std::string text;

    [[nodiscard]] static Value of(double n) { return Value{Kind::Number, n, {}, false, {}}; }
    [[nodiscard]] static Value of(Date d) { return Value{Kind::Date, 0.0, d, false, {}}; }
    [[nodiscard]] static Value truth(bool b) { return Value{Kind::Logical, 0.0, {}, b, {}}; }
    [[nodiscard]] static Value of(std::string s) { return Value{Kind::String, 0.0, {}, false, std::move(s)}; }
};

// Reads a field of the object being filtered ("ALTERID", "DATE", ...: upper-case names without the $).
using FieldReader = std::function<Value(const std::string& upperField)>;

// The part of TDL's formula language that collection filters use: comparisons of $fields with numbers,
// strings and $$Date constants, joined by AND, OR and NOT, with parentheses.
class Formula {
public:
    // Absent when the expression is outside that part of the language.
    [[nodiscard]] static std::optional<Formula> parse(const std::string& expression);
    [[nodiscard]] bool matches(const FieldReader& field) const;

    struct Node;

private:
    std::shared_ptr<const Node> root;
};

} // namespace tallysim
