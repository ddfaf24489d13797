#include "no_update_host.h"
#include "own_user_data.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Every test binary runs on a Qt event loop, as the product does.
int main(int argc, char** argv) {
    testing_support::keepUpdateChecksOnThisMachine();
    const testing_support::OwnUserData data;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
