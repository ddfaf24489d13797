#include "ui/short_message.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace short_message {

namespace {

const QString objectName = QStringLiteral("shortMessage");

// Keeps the message at the bottom centre of its window as the window is resized.
class BottomCentre : public QObject {
public:
    explicit BottomCentre(QLabel* message)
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
        const int width = std::min(message->sizeHint().width(), window->width() - 40);
        message->resize(width, message->heightForWidth(width) > 0 ? message->heightForWidth(width)
                                                                  : message->sizeHint().height());
        message->move((window->width() - message->width()) / 2, window->height() - message->height() - 24);
    }

    QLabel* message;
};

} // namespace

void show(QWidget* anywhereInWindow, const QString& text, std::chrono::milliseconds duration) {
    QWidget* window = anywhereInWindow->window();
    if (auto* showing = window->findChild<QLabel*>(objectName, Qt::FindDirectChildrenOnly)) {
        delete showing;
    }
    auto* message = new QLabel(text, window);
    message->setObjectName(objectName);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setAttribute(Qt::WA_TransparentForMouseEvents);
    new BottomCentre(message);
    message->show();
    message->raise();
    QTimer::singleShot(duration, message, &QObject::deleteLater);
}

} // namespace short_message
