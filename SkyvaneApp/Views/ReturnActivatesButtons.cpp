/*
 * Filters key presses that arrive at a window and turns an unmodified Return or Enter into a press
 * of its focused button. The filter is a child of the window it watches, so it is destroyed with
 * it.
 */
#include "SkyvaneApp/Views/ReturnActivatesButtons.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace skyvane {

void ReturnActivatesButtons::install(QWidget* window) {
    window->installEventFilter(new ReturnActivatesButtons(window));
}

bool ReturnActivatesButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The numeric pad's Enter carries the keypad flag, so that one is masked out; with Shift or
    // Ctrl held the key passes through.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(static_cast<QWidget*>(watched)->focusWidget());
    if (!button || !button->isEnabled() || !button->isVisible() || button->window() != watched ||
        qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
        return false;
    auto* tool = qobject_cast<QToolButton*>(button);
    if (tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup)
        tool->showMenu(); // as a click on it would
    else
        button->click();
    // Takes the key, so a QDialog does not also click its default button.
    return true;
}

} // namespace skyvane
