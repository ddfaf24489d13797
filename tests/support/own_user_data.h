#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

namespace testing_support {

// A data folder of the process's own in place of the user's: the agent keeps there what its processes
// share (the locks of their runs, the window's claim), and every program the process starts inherits it.
// So nothing touches the user's folder, and two test binaries that run at once never hold each other's
// locks. Made before the application object, and kept for as long as the process runs.
class OwnUserData {
public:
    OwnUserData() { qputenv("XDG_DATA_HOME", folder.path().toLocal8Bit()); }

private:
    QTemporaryDir folder;
};

} // namespace testing_support
