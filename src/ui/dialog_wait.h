#pragma once

#include "common/task.h"

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace dialog_wait {

// What a waited-for window ended with.
enum class Ending { decided, dismissed };

// Opens the dialog window-modal and waits until it is finished. Only a dialog finished as accepted (its one
// deciding button) is decided; rejecting it, closing it any other way or its going away with its screen is
// dismissed. The dialog is deleted once it has finished.
[[nodiscard]] Task<Ending> openAndWait(QPointer<QDialog> dialog);

// Waits until the pushed screen emits closed(); dismissed when it is destroyed without doing so (the
// window went back to signing in).
[[nodiscard]] Task<Ending> untilClosed(QPointer<QWidget> screen);

// Receives the one end of a window: emits ended once, whatever ends it first, so that the awaiting
// coroutine resumes exactly once.
class EndWatch : public QObject {
    Q_OBJECT
public:
    void end(Ending how);

public Q_SLOTS:
    // For a sender whose signal carries nothing: it ended the way the waiter hoped.
    void endDecided() { end(Ending::decided); }

Q_SIGNALS:
    void ended(dialog_wait::Ending how);

private:
    bool done = false;
};

} // namespace dialog_wait
