#include "ui/short_message.h"

#include "ui/plain_label.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace short_message {

namespace {

const QString objectName = QStringLiteral("shortMessage");

// Keeps the message at the bottom centre of its window as the window is resized.
class BottomCentre : public QObject {
public:
    explicit BottomCentre(PlainLabel* message)
        : QObject(message)
        , message(message) {
        message->parentWidget()->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            place();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void place() {
        const QWidget* window = message->parentWidget();
        const int widest = std::max(120, window->width() - 80);
        // One line when it fits; a longer message wraps within the window's width.
        const int width = std::min(message->lineWidth(), widest);
        message->resize(width, message->heightForWidth(width));
        message->move((window->width() - message->width()) / 2, window->height() - message->height() - 24);
    }

    PlainLabel* message;
};

} // namespace

void show(QWidget* anywhereInWindow, const QString& text, std::chrono::milliseconds duration) {
    QWidget* window = anywhereInWindow->window();
    if (auto* showing = window->findChild<QLabel*>(objectName, Qt::FindDirectChildrenOnly)) {
        delete showing;
    }
    auto* message = new PlainLabel(text, window);
    message->setObjectName(objectName);
    message->setAlignment(Qt::AlignCenter);
    message->setAttribute(Qt::WA_TransparentForMouseEvents);
    new BottomCentre(message);
    message->show();
    message->raise();
    QTimer::singleShot(duration, message, &QObject::deleteLater);
}

} // namespace short_message
