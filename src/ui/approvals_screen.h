#pragma once

#include <QWidget>

#include <memory>

class KovraApi;

// The staged entries of one company on the service, page by page, to approve or reject one at a time or
// ticked together. Pushed over the status screen, which re-reads the waiting counts once it closes.
class ApprovalsScreen : public QWidget {
    Q_OBJECT
public:
    ApprovalsScreen(std::shared_ptr<KovraApi> api, qint64 companyId, QWidget* parent = nullptr);

Q_SIGNALS:
    // The user went back to the status screen.
    void closed();

private:
    std::shared_ptr<KovraApi> api;
    qint64 companyId = 0;
};
