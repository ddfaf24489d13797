/*
 * Answers false outright, so a test guarded by QUILLSET_SKIP_UNDER_WINE runs in full.
 */
#include "under_wine.h"

namespace testing_support {

bool runningUnderWine() {
    return false;
}

} // namespace testing_support
