#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace kovrasim {

using Json = nlohmann::ordered_json;

// A request the service will not take as it stands. The text is the envelope's message.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const std::string& message, int httpStatus = 200)
        : std::runtime_error(message)
        , status(httpStatus) {}
    int status;
};

// Reads the members of a request body strictly: a field of the wrong JSON type is a bad request, as it
// is on the service, so an agent that sends "17" where 17 belongs finds out here.
class RequestFields {
public:
    explicit RequestFields(const Json& body)
        : body(body) {}

    [[nodiscard]] std::int64_t integer(const std::string& key) const;
    [[nodiscard]] std::optional<std::int64_t> optionalInteger(const std::string& key) const;
    [[nodiscard]] std::string text(const std::string& key) const;
    [[nodiscard]] std::optional<std::string> optionalText(const std::string& key) const;
    // Text or JSON null, both required to be present.
    [[nodiscard]] std::optional<std::string> textOrNull(const std::string& key) const;
    [[nodiscard]] bool truth(const std::string& key) const;
    [[nodiscard]] const Json& array(const std::string& key) const;
    [[nodiscard]] bool has(const std::string& key) const { return body.contains(key); }
    [[nodiscard]] const Json& raw() const { return body; }

private:
    [[nodiscard]] const Json& member(const std::string& key) const;
    const Json& body;
};

// A bad request names the field and what it should have been.
[[noreturn]] void badField(const std::string& key, const std::string& expected);

// Whether the text is a calendar date written yyyy-MM-dd.
[[nodiscard]] bool isIsoDate(const std::string& text);

// Trimmed and in lower case, the key under which the service matches names.
[[nodiscard]] std::string nameKey(const std::string& name);

// A JSON number or a text of decimal digits as an integer; absent for anything else.
[[nodiscard]] std::optional<std::int64_t> looseInteger(const Json& value);

// A JSON number or a text holding one as a double; absent for anything else.
[[nodiscard]] std::optional<double> looseNumber(const Json& value);

// Two decimals, the way the service writes amounts as text.
[[nodiscard]] std::string money(double value);

} // namespace kovrasim
