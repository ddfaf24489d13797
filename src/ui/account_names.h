#pragma once

#include "common/task.h"

#include <QMap>
#include <QString>

#include <memory>

class KovraApi;

// The names of the service's accounts by number, as staged entries refer to them: the sales and purchase
// catalogs, then the accounts of every account group of the firm (customers, suppliers, cash and bank, the
// ledgers of journals, stock items). A list the service refuses or cannot give leaves its names out; an
// entry then shows "Account <id>" for them.
[[nodiscard]] Task<QMap<qint64, QString>> readAccountNames(std::shared_ptr<KovraApi> api);
