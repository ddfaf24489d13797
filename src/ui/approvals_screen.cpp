#include "ui/approvals_screen.h"

#include "api/kovra_api.h"

ApprovalsScreen::ApprovalsScreen(std::shared_ptr<KovraApi> api, qint64 companyId, QWidget* parent)
    : QWidget(parent)
    , api(std::move(api))
    , companyId(companyId) {
    setObjectName(QStringLiteral("approvalsScreen"));
}
