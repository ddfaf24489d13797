#include "app/settings_store.h"
#include "run_task.h"

#include <QCoreApplication>

#include <cstdio>

// Writes to the settings store at the given path without end, until it is killed: the crash test reopens
// the store afterwards and checks that every key holds a whole value.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_crash_writer <settings file>\n");
        return 2;
    }
    const auto store = testing_support::runTask(SettingsStore::open(QString::fromLocal8Bit(argv[1])));
    store->setText(QStringLiteral("neighbour"), QStringLiteral("written once"));
    for (qint64 round = 1;; ++round) {
        const QString stamp = QStringLiteral("<%1>").arg(round);
        store->setText(QStringLiteral("memory"), stamp + QString(200'000, QLatin1Char('m')) + stamp);
        store->setInteger(QStringLiteral("round"), round);
        if (round == 1) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
