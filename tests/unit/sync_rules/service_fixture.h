#pragma once

#include "api/kovra_api.h"
#include "kovra_sim/server.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace sync_rules_testing {

// The service simulator on a loopback port with the agent's client signed in as the demo firm's owner and
// the demo company registered, so that a test can look at exactly what the rules sent.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Upserts the ledgers in a run of their own, as a sync run does before it offers party details.
    void upsertLedgers(const QList<TallyLedger>& ledgers);
    // The JSON bodies that reached one path, in arrival order.
    [[nodiscard]] std::vector<std::string> bodiesTo(const std::string& path) const;

    std::unique_ptr<kovrasim::Server> server;
    std::unique_ptr<KovraApi> api;
    qint64 companyId = 0;
};

} // namespace sync_rules_testing
