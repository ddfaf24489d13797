#pragma once

#include "request_fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovrasim {

// How one catalog endpoint writes its rows. The service has answered in each of these shapes over its
// versions and the agent must read them all, so a firm keeps one shape per endpoint and a test picks it.
// The endpoints: "groups" (account groups), "accounts" (the accounts of groups), "catalog" (both
// transaction catalogs), "entries" (receipts and payments of a party), "invoices" (both transaction lists)
// and "branches".
struct ReplyShape {
    // Ids as digit texts or as numbers; absent: as the firm's looseNumbers says in rows, as stored inside
    // descriptions and notes.
    std::optional<bool> idsAsText;
    // Amounts as two-decimal texts or as numbers; absent: texts in rows, as stored inside notes.
    std::optional<bool> amountsAsText;
    // Descriptions and notes as text holding the object, or as the object; a record may say otherwise.
    bool objectsAsText = true;
    // The entry list's member that holds the notes; a record may say otherwise.
    std::string notesKey = "json_notes";
    // Fields left out of every row; "je_description.invoiceNo" reaches inside the description.
    std::vector<std::string> omitted;
    // Where the branch list sits in "data": "rs0", "array" (data is the list), "branches" (rs0 null and
    // the list under "branches") or "named" (the only array, under a name of its own).
    std::string list = "rs0";
};

// Throws Refusal unless the endpoint is one whose replies take a shape.
void checkShapedEndpoint(const std::string& endpoint);

// The shape that a seed or control document gives for the endpoint, for example
// {"ids": "text", "amounts": "number", "objects": "object", "notesKey": "notes", "omit": ["entry_date"]}
// or {"list": "array"} for the branches. Throws Refusal for an unknown endpoint, a setting that the
// endpoint has not, an unknown value or a field that its rows do not carry.
[[nodiscard]] ReplyShape replyShapeFrom(const std::string& endpoint, const Json& document);

// Writes the values of one endpoint's rows in its shape.
class RowWriter {
public:
    RowWriter(const ReplyShape& shape, bool looseNumbers)
        : shape(shape)
        , looseNumbers(looseNumbers) {}

    [[nodiscard]] Json id(std::int64_t value) const;
    [[nodiscard]] Json amount(double value) const;
    // An id or amount inside a description or notes, from the value stored there.
    [[nodiscard]] Json innerId(const Json& stored) const;
    [[nodiscard]] Json innerAmount(const Json& stored) const;
    // The object of the field, its omitted members left out, as text or as the object; the record's own
    // choice wins over the shape's. A field held as something else (a text that is no JSON, say) goes out
    // as it is held.
    [[nodiscard]] Json object(const std::string& field, Json value, std::optional<bool> recordAsText) const;
    [[nodiscard]] bool omits(const std::string& field) const;
    // The row without its omitted fields.
    [[nodiscard]] Json finish(Json row) const;

private:
    const ReplyShape& shape;
    bool looseNumbers;
};

} // namespace kovrasim
