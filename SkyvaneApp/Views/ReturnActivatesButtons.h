#pragma once

#include <QObject>

class QWidget;

namespace skyvane {

// Makes Return (and Enter) press the focused button of a window, as Space does: push buttons
// outside dialogs ignore Return, and the key then reaches the window, where this takes it.
// Check boxes keep Return to themselves (Space toggles them). Installed on the window; GUI thread.
class ReturnActivatesButtons : public QObject {
    Q_OBJECT
public:
    // Watches `window` and lives as long as it does.
    static void install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace skyvane
