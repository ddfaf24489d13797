#pragma once

#include "common/product.h"

#include <QtGlobal>

namespace testing_support {

// Every program a test starts, the test binary itself included, looks for updates on this machine, where
// nothing answers, unless a test names its own download area: no test ever asks the maker's host.
inline void keepUpdateChecksOnThisMachine() {
    if (qEnvironmentVariableIsEmpty(product::updateUrlVariable)) {
        qputenv(product::updateUrlVariable, "https://127.0.0.1:1/downloads/quillset/latest.json");
    }
}

} // namespace testing_support
