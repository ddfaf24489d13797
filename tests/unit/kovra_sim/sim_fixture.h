#pragma once

#include "kovra_sim/server.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace kovra_sim_testing {

using SimJson = kovrasim::Json;

struct Answer {
    int status = 0;
    SimJson envelope; // null when the body is not JSON
    std::string body;

    // Copies, so that a test may index into what is missing and find null.
    [[nodiscard]] SimJson data() const {
        return envelope.is_object() ? envelope.value("data", SimJson()) : SimJson();
    }
    [[nodiscard]] SimJson firstRow() const {
        const SimJson rows = data().is_object() ? data().value("rs0", SimJson()) : SimJson();
        return rows.is_array() && !rows.empty() ? rows[0] : SimJson();
    }
    [[nodiscard]] bool ok() const { return envelope.is_object() && envelope.value("status", SimJson()) == 1; }
    [[nodiscard]] std::string message() const { return envelope.value("message", std::string()); }
};

// The demo seed with one user per sign-in shape, a user without a role and small staging pages.
[[nodiscard]] SimJson testSeed();

// The test seed whose demo firm has, in place of the demo company's books, a catalog small enough to know
// by heart: the accounts Cash, Sales, Purchase and Rent; the sales invoices INV-1 (1180) and INV-2 (1000 in
// three lines, its description kept as an object) of the client Sharma Stores and the purchase bill B-9
// (300) of the vendor Iyer Agencies; and two receipts of Sharma Stores, one settling 600 of INV-1, the
// other with its notes as an object under "notes".
[[nodiscard]] SimJson smallCatalogSeed();

// The branch rows that every firm of branchShapesSeed() holds: two branches and a row that is no object.
[[nodiscard]] SimJson branchRows();
// The test seed with one firm per shape of the branch reply, named "Firm <shape>", each with a user named
// after the shape (password "x").
[[nodiscard]] SimJson branchShapesSeed();
inline constexpr const char* branchShapes[] = {"rs0", "array", "branches", "named"};

// A simulator on a loopback port for each test, with a plain HTTP client to it.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    [[nodiscard]] virtual SimJson seed() const { return testSeed(); }

    [[nodiscard]] Answer post(const std::string& path, const SimJson& body,
                              const std::optional<std::string>& token) const;
    [[nodiscard]] Answer postText(const std::string& path, const std::string& body,
                                  const std::optional<std::string>& token) const;
    // A session of the user, or a failed test.
    [[nodiscard]] std::string signIn(const std::string& user, const std::string& password) const;
    // Registers a company of the signed-in firm and answers its id.
    [[nodiscard]] std::int64_t registerCompany(const std::string& token, const std::string& guid,
                                               const std::string& name = "Kovra Demo Traders") const;
    [[nodiscard]] std::int64_t runStart(const std::string& token, std::int64_t companyId) const;

    std::unique_ptr<kovrasim::Server> server;
};

} // namespace kovra_sim_testing
