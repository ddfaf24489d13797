/*
 * Opens sessions and checks them on later calls. Signing in matches a user by name and password,
 * stores a session under a fresh token and answers with account data in the shape set for that
 * user. Later calls bring the token back, and the session check either produces the reply that
 * turns the call away or sets caller and callerToken, from which the endpoints learn whose firm
 * they work on. The check therefore has to run before an endpoint, under the same hold of the
 * lock, since the caller is shared by the whole service.
 */
#include "service.h"

#include <random>

namespace kovrasim {

namespace {

std::string newToken() {
    // Seeded once and then kept, so successive tokens continue one sequence instead of starting it
    // again.
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 40; ++i) {
        token += hex[generator() % 16];
    }
    return token;
}

Json roleMember(const User& user) {
    return user.role ? Json(*user.role) : Json();
}

// The sign-in data in one of the shapes that the service's versions have used: the firm's name at
// different depths and under different keys, beside decoys that an agent must pass over.
Json signInData(const User& user, const Firm& firm) {
    const std::string& shape = user.signInShape;
    Json data;
    if (shape == "nested") {
        // The billing account id goes out as text here, and the firm name has two spaces on either
        // side, so a reader has to accept the one and trim the other.
        data = {{"billing_account_id", std::to_string(firm.billingAccountId)},
                {"profile",
                 {{"user", {{"user_id", user.id}, {"user_name", user.userName}}},
                  {"firm", {{"firm_name", "  " + firm.name + "  "}}}}}};
        if (user.role) {
            data["profile"]["user"]["user_role"] = *user.role;
        }
    } else if (shape == "rows") {
        Json person = {{"user_id", user.id}, {"user_name", user.userName}};
        if (user.role) {
            person["user_role"] = *user.role;
        }
        // The caller's firm is the billing_account_name in rs1; the firm_name in rs2 is the decoy.
        data = {{"rs0", Json::array({person})},
                {"rs1", Json::array({{{"billing_account_id", firm.billingAccountId},
                                      {"billing_account_name", firm.name}}})},
                {"rs2", Json::array({{{"firm_name", "Kovra Platform"}}})},
                {"billing_account_id", firm.billingAccountId}};
    } else if (shape == "authorize") {
        // Both members under authorize are decoys. The real firm is company_name, and the real
        // role, when the user has one, stands at the top level.
        data = {{"authorize", {{"firm_name", "Kovra Platform"}, {"user_role", "Administrator"}}},
                {"company_name", firm.name},
                {"billing_account_id", firm.billingAccountId}};
        if (user.role) {
            data["user_role"] = *user.role;
        }
    } else if (shape == "list") {
        Json first = {{"entity_name", firm.name}};
        if (user.role) {
            first["user_role"] = *user.role;
        }
        // The first membership is the caller's own; the second has the same keys, so only the
        // order tells them apart.
        data = {
            {"billing_account_id", firm.billingAccountId},
            {"memberships", Json::array({first, {{"entity_name", "Another Firm"}, {"user_role", "Staff"}}})}};
    } else if (shape == "business") {
        data = {{"account", {{"business_name", firm.name}, {"billing_account_id", firm.billingAccountId}}},
                {"billing_account_id", firm.billingAccountId}};
        if (user.role) {
            data["account"]["user_role"] = *user.role;
        }
    } else if (shape == "bare") {
        // This shape names neither the firm nor its billing account, so a reader has to manage
        // without them.
        data = {{"user_id", user.id}};
        if (user.role) {
            data["user_role"] = *user.role;
        }
    } else {
        // A shape name that matches none of the above gets this flat form.
        data = {{"user_id", user.id}, {"user_name", user.userName}};
        if (user.role) {
            data["user_role"] = roleMember(user);
        }
        data["firm_name"] = firm.name;
        data["billing_account_id"] = firm.billingAccountId;
    }
    return data;
}

} // namespace

Reply Service::signIn(const Call& call) {
    // With exceptions turned off, malformed text parses to a discarded value, which the next test
    // turns into a 400 reply.
    const Json body = Json::parse(call.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return refusal("Bad request: the body is not a JSON object", 400);
    }
    try {
        const RequestFields request(body);
        const std::string userName = request.text("username");
        const std::string password = request.text("password");
        // The mode is tested before the credentials, so a wrong mode answers 400 even with the
        // right password.
        if (request.text("mode") != "app") {
            return refusal("This sign-in is for the Kovra app only", 400);
        }
        for (std::size_t index = 0; index < state.users.size(); ++index) {
            const User& user = state.users[index];
            if (user.userName == userName && user.password == password) {
                const std::string token = newToken();
                // The session keeps the user's index in state.users and has no end set, which
                // marks it as open. Another sign-in by the same user adds a session and leaves the
                // earlier ones as they are.
                state.sessions[token] = Session{index, std::nullopt};
                Json envelope = {{"status", 1},
                                 {"message", "Signed in"},
                                 {"sessionToken", token},
                                 {"data", signInData(user, state.firms[user.firm])}};
                return {200, envelope.dump()};
            }
        }
        return refusal("Invalid username or password", 401);
    } catch (const Refusal& refused) {
        // Missing or unusable fields are reported by throwing Refusal, and this turns them into a
        // reply with the refusal's own status.
        return refusal(refused.what(), refused.status);
    }
}

// Returns the reply to send, or nothing when the call may go on. When it returns a reply, caller
// still holds what an earlier call set, so no endpoint may run after it.
std::optional<Reply> Service::sessionProblem(const Call& call) {
    // A call without a token is treated like one whose token is unknown.
    const auto found = call.sessionToken ? state.sessions.find(*call.sessionToken) : state.sessions.end();
    if (found == state.sessions.end()) {
        return refusal("Not signed in", 401);
    }
    // An ended session stays in the map with the way it ended, so later calls with its token get
    // that same answer and not "Not signed in".
    if (const auto ended = found->second.ended) {
        switch (*ended) {
        case SessionEnd::Unauthorized:
            return refusal("Session expired", 401);
        case SessionEnd::InvalidSession:
            // This refusal goes out with HTTP status 200, so a client has to read the envelope to
            // notice it. The case below goes further and reports status 1 as well, which leaves
            // the message as the sign that the session is over.
            return refusal("Invalid Session");
        case SessionEnd::InvalidSessionSuccess:
            return Reply{
                200, Json{{"status", 1}, {"message", "Invalid Session"}, {"data", Json::object()}}.dump()};
        }
    }
    const User& user = state.users[found->second.user];
    // The pointers lead into state, so they hold only while its users and firms stay in place;
    // they are set anew on each call that passes.
    caller = Caller{&user, &state.firms[user.firm], user.firm};
    callerToken = *call.sessionToken;
    return std::nullopt;
}

} // namespace kovrasim
