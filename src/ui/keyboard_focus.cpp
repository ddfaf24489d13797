/*
 * Finds and sets keyboard focus inside a part of a window by walking Qt's focus chain, which is a
 * ring through the whole window, so widgets outside the root are skipped.
 */
#include "ui/keyboard_focus.h"

#include <QWidget>

namespace keyboard_focus {

QWidget* firstTabStop(QWidget* root) {
    for (QWidget* next = root->nextInFocusChain(); next && next != root; next = next->nextInFocusChain()) {
        if (root->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
            next->isVisibleTo(root->window())) {
            return next;
        }
    }
    return nullptr;
}

bool focusFirst(QWidget* root) {
    QWidget* first = firstTabStop(root);
    if (first) {
        first->setFocus(Qt::TabFocusReason);
    }
    return first != nullptr;
}

void setEnabledHolding(QWidget* control, bool enabled, QWidget* holder) {
    // Focus moves before the control is disabled; otherwise Qt would itself pass it on to another
    // widget.
    if (!enabled && control->isEnabled() && control->window()->focusWidget() == control) {
        holder->setFocus(Qt::OtherFocusReason);
    }
    control->setEnabled(enabled);
}

} // namespace keyboard_focus
