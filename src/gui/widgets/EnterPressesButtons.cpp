/*
 * Turns a plain Enter press on a focused, enabled push button into an animated click and consumes
 * it; other events pass on untouched.
 */
#include "gui/widgets/EnterPressesButtons.h"

#include <QKeyEvent>
#include <QPushButton>

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QPushButton*>(watched);
    // The keypad's Enter carries KeypadModifier, so that modifier alone is let through.
    if (!enter || !button || !button->hasFocus() || !button->isEnabled() ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    button->animateClick();
    return true;
}
