// The user's less frequent requests: linking entries synced before linking existed, and the plain-text
// report of the last run and the log.

#include "app/app_controller.h"

#include "common/failures.h"
#include "common/product.h"
#include "common/text.h"

QString AppController::report() const {
    const auto orDash = [](const std::optional<QString>& value) {
        return value.value_or(QStringLiteral("-"));
    };
    const std::optional<TallyCompany> company = selected();
    QStringList lines{
        QStringLiteral("Quillset %1").arg(product::version),
        QStringLiteral("Company: %1").arg(company ? company->name : QStringLiteral("-")),
        QStringLiteral("Firm: %1").arg(orDash(firm)),
        QStringLiteral("Last sync: %1")
            .arg(lastSyncEnd ? lastSyncEnd->toLocalTime().toString(Qt::ISODateWithMs) : QStringLiteral("-")),
        QStringLiteral("Result: %1").arg(lastRun ? lastRun->text() : QStringLiteral("none yet")),
    };
    if (lastRun && !lastRun->problems.isEmpty()) {
        lines << QString() << QStringLiteral("Problems:");
        for (const QString& problem : lastRun->problems) {
            lines << QStringLiteral("- ") + problem;
        }
    }
    // The firm, the company and the reasons come from outside; each line of the report stays one line.
    for (QString& line : lines) {
        line = text::oneLine(line);
    }
    lines << QString() << QStringLiteral("Log:") << activityLog;
    return lines.join(QLatin1Char('\n'));
}

Task<std::optional<BackfillResult>> AppController::linkOldEntries(TallyCompany company, BackfillMode mode) {
    const auto running = counted();
    const std::shared_ptr<KovraApi> client = service;
    QString failure;
    try {
        std::optional<RunLock> held;
        if (mode == BackfillMode::apply) {
            held.emplace(lockFolder, company.guid, company.name);
        }
        const qint64 id = (co_await client->registerCompany(std::move(company))).companyId;
        co_return co_await client->backfill(id, mode);
    } catch (const CompanyBusy& busy) {
        refuseBusy(QStringLiteral("Linking old entries: "), busy);
        co_return std::nullopt;
    } catch (const ApiException& refusal) {
        failure = refusal.message();
    } catch (const std::exception& other) {
        // A network failure or a lock that cannot be taken is told like the service's refusal.
        failure = failureText(other);
    }
    tellFailure(QStringLiteral("Linking old entries: %1").arg(failure));
    co_return std::nullopt;
}
