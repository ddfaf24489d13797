#pragma once

#include "company_model.h"

#include <string>
#include <string_view>

namespace tallysim {

// Writes XML the way Tally does: one element per line, one space of indent per level, CRLF line ends,
// TYPE attributes on values, numbers with a leading space and empty lists padded with blanks.
class XmlWriter {
public:
    explicit XmlWriter(std::string& out)
        : out(out) {}

    void open(int depth, std::string_view tag, std::string_view attributes = {});
    void close(int depth, std::string_view tag);
    // <TAG TYPE="type">escaped value</TAG>
    void value(int depth, std::string_view tag, std::string_view type, std::string_view text);
    // <TAG>raw</TAG>, for text that is already XML (such as "&#4; Primary").
    void raw(int depth, std::string_view tag, std::string_view type, std::string_view xml);
    // An empty list, padded with as many blanks as its indent.
    void emptyList(int depth, std::string_view tag);

    void amount(int depth, std::string_view tag, Paise paise);
    void number(int depth, std::string_view tag, std::int64_t n);
    void logical(int depth, std::string_view tag, bool yes);
    void date(int depth, std::string_view tag, const Date& d);

    // Tally's "&#4;" marks its own built-in values; the parent of a primary group is one of them.
    static constexpr std::string_view primary = "&#4; Primary";

private:
    std::string& out;
    void indent(int depth) { out.append(static_cast<std::size_t>(depth), ' '); }
    void beginElement(int depth, std::string_view tag, std::string_view type);
    void endElement(std::string_view tag);
};

void appendEscaped(std::string& out, std::string_view text);
[[nodiscard]] std::string escaped(std::string_view text);
// "-7750.00": the sign and exactly two decimals.
[[nodiscard]] std::string formatAmount(Paise paise);
// " 50.000 kg", " 10 Nos": a leading space, the unit's decimals and the unit.
[[nodiscard]] std::string formatQuantity(Milli quantity, std::string_view unit);
// "155.00/kg"
[[nodiscard]] std::string formatRate(Paise rate, std::string_view unit);

} // namespace tallysim
