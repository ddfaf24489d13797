/*
 * Turns a JSON description of a reply into a ReplyShape and writes row values in that shape. A
 * table holds the settings and fields of each endpoint, and replyShapeFrom refuses a document that
 * steps outside it. RowWriter then applies the shape: it converts ids, amounts and nested objects
 * one at a time, and finish drops the omitted fields from the built row. A RowWriter holds its
 * shape by reference, so the shape must outlive it.
 */
#include "reply_shape.h"

#include <algorithm>
#include <set>

namespace kovrasim {

namespace {

// The settings are the keys that a shape document may use; the fields are the names that its
// "omit" may list. A dotted name stands for a member inside the field before the dot.
struct EndpointShapes {
    const char* endpoint;
    std::set<std::string> settings;
    std::set<std::string> fields;
};

const EndpointShapes endpointShapes[] = {
    {"groups", {"ids", "omit"}, {"account_group_id", "group_name", "nature"}},
    {"accounts", {"ids", "omit"}, {"account_id", "account_name", "account_group_id"}},
    {"catalog", {"ids", "omit"}, {"account_id", "account_name", "group_name"}},
    {"entries",
     {"ids", "amounts", "objects", "notesKey", "omit"},
     {"journal_entry_line_id", "journal_entry_id", "entry_date", "amount", "description", "notes"}},
    {"invoices",
     {"ids", "amounts", "objects", "omit"},
     {"journal_entry_id", "journal_entry_number", "entry_date", "debit_amount", "credit_amount",
      "je_description", "je_description.journalType", "je_description.invoiceNo", "je_description.clientId",
      "je_description.vendorId"}},
    {"branches", {"list"}, {}},
};

// Tests the type before reading the text, so a number or null is refused with the same message as
// an unknown word.
std::string choice(const Json& value, const std::string& key, const std::set<std::string>& allowed) {
    if (!value.is_string() || !allowed.contains(value.get<std::string>())) {
        std::string listed;
        for (const std::string& each : allowed) {
            listed += (listed.empty() ? "" : ", ") + each;
        }
        throw Refusal("A reply shape's \"" + key + "\" is one of " + listed);
    }
    return value.get<std::string>();
}

const EndpointShapes& shapesOf(const std::string& endpoint) {
    const auto known = std::find_if(std::begin(endpointShapes), std::end(endpointShapes),
                                    [&](const EndpointShapes& each) { return each.endpoint == endpoint; });
    if (known == std::end(endpointShapes)) {
        throw Refusal("No reply shape for \"" + endpoint + "\"");
    }
    return *known;
}

} // namespace

void checkShapedEndpoint(const std::string& endpoint) {
    static_cast<void>(shapesOf(endpoint));
}

ReplyShape replyShapeFrom(const std::string& endpoint, const Json& document) {
    const EndpointShapes* known = &shapesOf(endpoint);
    if (!document.is_object()) {
        throw Refusal("The reply shape of " + endpoint + " is a JSON object");
    }
    ReplyShape shape;
    for (const auto& [key, value] : document.items()) {
        // Checked before the value is read, so in the last branch below the key can only be
        // "omit".
        if (!known->settings.contains(key)) {
            throw Refusal("The reply shape of " + endpoint + " has no \"" + key + "\"");
        }
        if (key == "ids") {
            shape.idsAsText = choice(value, key, {"number", "text"}) == "text";
        } else if (key == "amounts") {
            shape.amountsAsText = choice(value, key, {"number", "text"}) == "text";
        } else if (key == "objects") {
            shape.objectsAsText = choice(value, key, {"object", "text"}) == "text";
        } else if (key == "notesKey") {
            shape.notesKey = choice(value, key, {"json_notes", "notes"});
        } else if (key == "list") {
            shape.list = choice(value, key, {"rs0", "array", "branches", "named"});
        } else {
            if (!value.is_array()) {
                throw Refusal("A reply shape's \"omit\" is a list of fields");
            }
            for (const Json& field : value) {
                if (!field.is_string() || !known->fields.contains(field.get<std::string>())) {
                    throw Refusal("The rows of " + endpoint + " have no field " + field.dump());
                }
                shape.omitted.push_back(field.get<std::string>());
            }
        }
    }
    return shape;
}

Json RowWriter::id(std::int64_t value) const {
    if (shape.idsAsText.value_or(looseNumbers)) {
        return std::to_string(value);
    }
    return value;
}

Json RowWriter::amount(double value) const {
    if (shape.amountsAsText.value_or(true)) {
        return money(value);
    }
    // Going through the text rounds to two decimals: 10.004 goes out as 10.0.
    return std::stod(money(value));
}

Json RowWriter::innerId(const Json& stored) const {
    const std::optional<std::int64_t> value = looseInteger(stored);
    // With no ids setting, or a stored value that does not read as an integer, the value goes out
    // untouched. With "text" a stored 17 becomes "17"; with "number" a stored "17" becomes 17.
    return shape.idsAsText && value ? id(*value) : stored;
}

Json RowWriter::innerAmount(const Json& stored) const {
    const std::optional<double> value = looseNumber(stored);
    return shape.amountsAsText && value ? amount(*value) : stored;
}

Json RowWriter::object(const std::string& field, Json value, std::optional<bool> recordAsText) const {
    if (!value.is_object()) {
        return value;
    }
    for (const std::string& omitted : shape.omitted) {
        // For the field "je_description", the entry "je_description.invoiceNo" matches and
        // "invoiceNo" is erased. Testing for the dot as well keeps a longer field name with the
        // same beginning from matching.
        if (omitted.starts_with(field + ".")) {
            value.erase(omitted.substr(field.size() + 1));
        }
    }
    return recordAsText.value_or(shape.objectsAsText) ? Json(value.dump()) : value;
}

bool RowWriter::omits(const std::string& field) const {
    return std::find(shape.omitted.begin(), shape.omitted.end(), field) != shape.omitted.end();
}

Json RowWriter::finish(Json row) const {
    // A dotted name is looked up whole and does not reach inside a field, so object has to remove
    // those members earlier.
    for (const std::string& field : shape.omitted) {
        row.erase(field);
    }
    return row;
}

} // namespace kovrasim
