#pragma once

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace ui_testing {

// The folder the screenshots go to, from QUILLSET_SCREENSHOTS; empty when it is not set.
inline QString screenshotFolder() {
    return qEnvironmentVariable("QUILLSET_SCREENSHOTS");
}

// The window as the user sees it: with the dialog that is open over it, if any, drawn in the middle
// over a dimmed window, as a desktop would show it.
inline QPixmap whatTheUserSees(QWidget* window) {
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog && dialog != window) {
        painter.fillRect(QRect(QPoint(0, 0), window->size()), QColor(0, 0, 0, 70));
        const QPixmap over = dialog->grab();
        const QPoint corner((window->width() - dialog->width()) / 2,
                            (window->height() - dialog->height()) / 2);
        painter.drawPixmap(corner, over);
    }
    // A drop-down's open list, where it opened over the window.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        painter.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    return picture;
}

// Saves what the user sees as <folder>/<name>.png.
inline void saveScreenshot(QWidget* window, const QString& name) {
    const QString folder = screenshotFolder();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(whatTheUserSees(window).save(file)) << file.toStdString();
}

} // namespace ui_testing
