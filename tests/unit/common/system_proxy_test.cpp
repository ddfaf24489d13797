/*
 * Checks two decisions that keep local traffic away from a proxy. A table of addresses drives
 * reachedDirectly, which sorts a URL into direct or not. A separate loop drives proxyFor, which
 * takes a route, a URL and a lookup function and answers the proxy as bytes, empty for none. They
 * are tested apart because they can differ: a dotted name on the LAN is not direct by the table,
 * yet Route::direct still gives it no proxy.
 */
#include "common/http_client.h"
#include "common/system_proxy.h"

#include <gtest/gtest.h>

namespace {

// The name becomes the suffix of the generated test, so it must be unique in the table and hold
// only letters, digits and underscores.
struct AddressCase {
    const char* name;
    const char* address;
    bool direct;
};

class ReachedDirectlyTest : public ::testing::TestWithParam<AddressCase> {};

// Tally on this PC or on the office's server must never be sent to a proxy, which cannot reach it; the
// service on the internet may be.
TEST_P(ReachedDirectlyTest, OnlyTheLocalNetworkGoesDirect) {
    const AddressCase& row = GetParam();
    EXPECT_EQ(reachedDirectly(QUrl(QString::fromUtf8(row.address))), row.direct) << row.address;
}

INSTANTIATE_TEST_SUITE_P(
    SystemProxy, ReachedDirectlyTest,
    ::testing::Values(AddressCase{"localhost", "http://localhost:9000", true},
                      AddressCase{"localhost_in_capitals", "http://LOCALHOST:9000", true},
                      AddressCase{"loopback", "http://127.0.0.1:9000", true},
                      AddressCase{"loopback_elsewhere_in_its_range", "http://127.8.0.1:9000", true},
                      AddressCase{"loopback_v6", "http://[::1]:9000", true},
                      AddressCase{"office_server_by_name", "http://tallyserver:9000", true},
                      AddressCase{"private_10", "http://10.1.2.3:9000", true},
                      AddressCase{"private_172_16", "http://172.16.0.5:9000", true},
                      AddressCase{"private_172_31", "http://172.31.255.254:9000", true},
                      AddressCase{"just_past_172_16_range", "http://172.32.0.1:9000", false},
                      AddressCase{"private_192_168", "http://192.168.1.20:9000", true},
                      AddressCase{"link_local", "http://169.254.3.4:9000", true},
                      AddressCase{"unique_local_v6", "http://[fd12:3456::1]:9000", true},
                      AddressCase{"link_local_v6", "http://[fe80::1]:9000", true},
                      AddressCase{"public_v4", "https://203.0.113.7/api", false},
                      AddressCase{"public_v6", "https://[2001:db8::1]/api", false},
                      AddressCase{"service_by_name", "https://app.thekovra.com/api", false},
                      AddressCase{"dotted_name_on_the_lan", "http://tally.office.lan:9000", false}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// Gives the same proxy for every URL, so an empty answer from proxyFor can only come from the
// route.
QByteArray officeProxy(const QUrl&) {
    return "http://proxy.office.lan:3128";
}

// Addresses that the PC's own settings may well send through a proxy, which could then read and answer
// Tally's books: Tally's route never takes one, whatever the system would.
TEST(TallyRoute, NeverTakesAProxyWhateverTheSystemNames) {
    const char* const addresses[] = {"http://tally.local:9000", "http://tally.office.lan:9000",
                                     "http://localhost.:9000",  "http://0.0.0.0:9000",
                                     "http://100.64.1.1:9000",  "http://[::ffff:192.168.1.1]:9000",
                                     "http://203.0.113.7:9000", "http://localhost:9000"};
    for (const char* address : addresses) {
        const QUrl url(QString::fromUtf8(address));
        EXPECT_EQ(proxyFor(Route::direct, url, &officeProxy), QByteArray()) << address;
        // The system route passes the lookup's answer on unchanged, even for localhost: here the
        // route decides, not the address.
        EXPECT_EQ(proxyFor(Route::systemProxy, url, &officeProxy), officeProxy(url)) << address;
    }
}

} // namespace
