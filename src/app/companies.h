#pragma once

#include "app/activity_log.h"
#include "app/session.h"
#include "app/settings_store.h"
#include "app/tasks_in_flight.h"
#include "app/work_state.h"
#include "common/task.h"
#include "sync/branches.h"
#include "tally/tally_client.h"
#include "tally/tally_models.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Tally's companies and the chosen one: the listing through the Tally address, the choice and its name
// kept in the settings, the check that the chosen company is open and belongs to the signed-in firm, its
// id on the service, and the firm's branches with the branch chosen per company.
class Companies : public QObject {
    Q_OBJECT
public:
    // Lists Tally's open companies at an address; the default makes a TallyClient and runs its test.
    using TallyProbe = std::function<Task<TallyConnectionResult>(QString address)>;

    Companies(AppSettings& preferences, WorkState& work, ActivityLog& log, Session& session,
              TasksInFlight& tasks);

    void setTallyProbe(TallyProbe probe) { tallyProbe = std::move(probe); }

    [[nodiscard]] const QString& tallyUrl() const { return tallyAddress; }
    // Takes the address trimmed and keeps it; the next listing, run or write uses it.
    void setTallyUrl(const QString& address);

    [[nodiscard]] const QList<TallyCompany>& companies() const { return listed; }
    [[nodiscard]] const std::optional<QString>& activeCompany() const { return tallyActive; }
    [[nodiscard]] const std::optional<QString>& companyGuid() const { return chosenGuid; }
    // The chosen company as Tally listed it last; absent when none is chosen or it was not listed.
    [[nodiscard]] std::optional<TallyCompany> selected() const;
    // The name a run gives for the company chosen, before Tally has been asked about it.
    [[nodiscard]] QString chosenName() const;
    // "<name> is not open in Tally. ...", with the chosen company's stored name.
    [[nodiscard]] QString notOpen() const;
    // Why the company does not belong to the signed-in firm; absent when it does.
    [[nodiscard]] std::optional<QString> nameProblem(const TallyCompany& company) const;

    // One listing; true when Tally answered with its companies, else message says why.
    [[nodiscard]] Task<bool> refresh();
    // A listing under busy that logs the count and, when none is chosen, picks the company Tally has
    // active, or the only one.
    [[nodiscard]] Task<> load();
    [[nodiscard]] Task<> select(QString guid);
    // Lists the companies again: the chosen one when it is open and the firm's; otherwise absent, with
    // message saying why.
    [[nodiscard]] Task<std::optional<TallyCompany>> openSelected();
    // openSelected under busy; refused, changing nothing, while an operation or a run goes on.
    [[nodiscard]] Task<std::optional<TallyCompany>> checkSelected();
    // Registers the company with the service and answers its id there; absent when refused, which the log
    // and message tell ("Approvals: <reason>").
    [[nodiscard]] Task<std::optional<qint64>> companyId(TallyCompany company);

    [[nodiscard]] const QList<Branch>& branches() const { return firmBranches; }
    // Reads the firm's branches; when they cannot be read the log says why and the list stays.
    [[nodiscard]] Task<> readBranches();
    void setBranch(const QString& guid, const QString& branchId);
    [[nodiscard]] std::optional<QString> branchFor(const QString& guid) const;

Q_SIGNALS:
    // The listing, Tally's active company or the choice changed.
    void companiesChanged();
    // The firm's branches or a company's branch choice changed.
    void branchesChanged();

private:
    AppSettings& preferences;
    WorkState& work;
    ActivityLog& log;
    Session& session;
    TasksInFlight& tasks;
    TallyProbe tallyProbe;
    QString tallyAddress;
    std::optional<QString> chosenGuid;
    QList<TallyCompany> listed;
    std::optional<QString> tallyActive;
    QList<Branch> firmBranches;
};
