#pragma once

#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// JSON that keeps the member order of objects: request bodies go out in the order they are built.
using Json = nlohmann::ordered_json;

// JSON whose objects keep their members sorted by name: a member is found and added in logarithmic time,
// where Json searches them one by one. For the agent's own documents with many members.
using SortedJson = nlohmann::json;

// Readers of the service's loosely typed values. None of them throws, whatever the value holds.
namespace kovra_json {

// Deeper nesting than this is not a reply of the service: such bytes are refused before parsing, so that
// no reader, copy or comparison of the value can exhaust the stack.
inline constexpr int maxDepth = 512;

// The bytes as a JSON object when they are strict UTF-8, well-formed JSON not nested deeper than maxDepth
// and an object at the top; absent otherwise.
[[nodiscard]] std::optional<Json> parseObject(QByteArrayView bytes);
// The same, read into sorted objects.
[[nodiscard]] std::optional<SortedJson> parseSortedObject(QByteArrayView bytes);

// The value turned into text: a text as it is, anything else in its JSON form (12, 12.5, true, null).
[[nodiscard]] QString textOf(const Json& value);

// The member of an object, or null when the value is not an object or has no such member.
[[nodiscard]] const Json& member(const Json& value, std::string_view key);
[[nodiscard]] const SortedJson& member(const SortedJson& value, std::string_view key);

// A JSON integer that fits in 64 signed bits; absent for anything else (a fraction, text, a huge number).
[[nodiscard]] std::optional<qint64> integerValue(const SortedJson& value);

// The value turned into text and parsed as a decimal integer (an optional sign and decimal digits, white
// space around them ignored); absent when that fails. An integer value is taken as it is.
[[nodiscard]] std::optional<qint64> parsedInt(const Json& value);

// The first object of the envelope's result set of that name ("data"."rs0", say), or null when there is
// none.
[[nodiscard]] const Json* firstRow(const Json& envelope, std::string_view name);

// The sum, held at the largest or smallest integer instead of overflowing.
[[nodiscard]] qint64 saturatingSum(qint64 first, qint64 second);

// A present value turned into text; absent for a missing member or null.
[[nodiscard]] std::optional<QString> optionalText(const Json& value);

// Text for a request body.
[[nodiscard]] Json jsonText(const QString& value);

// The body as it goes on the wire; text that is not valid UTF-8 is replaced rather than refused.
[[nodiscard]] QByteArray serialized(const Json& body);

} // namespace kovra_json
