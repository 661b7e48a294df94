// Clicks, the popover and the menu of the tray item.
#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Shell/StatusBarController.h"
#include "SkyvaneApp/Shell/StatusPopover.h"
#include "SkyvaneApp/Views/SettingsView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>

namespace skyvane {

namespace {

// A click that closed the popover from outside can reach the tray item just after; within this
// time it counts as the closing click instead of opening the popover again.
constexpr double kDismissGraceSeconds = 0.3;

} // namespace

bool StatusBarController::popoverShown() const {
    return m_popover && m_popover->isVisible();
}

QString StatusBarController::clickTarget() const {
    if (!m_item->isVisible())
        return QStringLiteral("hidden");
    // The window that shows the icon (an XEmbed tray tells its place); a tray that tells no place
    // (StatusNotifierItem) leaves "shown". Its place alone may move when other icons come and go.
    const QRect at = m_item->geometry();
    QString target = QStringLiteral("shown");
    if (!at.isEmpty())
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->isVisible() && (!m_popover || window != m_popover->windowHandle()) &&
                QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) == at)
                target += QStringLiteral(" in window ") + QString::number(window->winId());
    return target;
}

void StatusBarController::click() {
    activated(QSystemTrayIcon::Trigger);
}

void StatusBarController::activated(QSystemTrayIcon::ActivationReason reason) {
    // A quick second click arrives as a double click (and no click of its own): it toggles too.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        handleClick();
    else if (reason == QSystemTrayIcon::Context)
        closePopover(); // the tray shows the menu itself
}

void StatusBarController::handleClick() {
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
        showContextMenu();
    else
        togglePopover();
}

QRect StatusBarController::anchor() const {
    const QRect geometry = m_item->geometry();
    if (geometry.isValid() && !geometry.isEmpty())
        return geometry;
    return {QCursor::pos(), QSize(1, 1)};
}

void StatusBarController::togglePopover() {
    ++m_clicks;
    if (popoverShown()) {
        closePopover();
        return;
    }
    const auto dismissed = std::exchange(m_dismissedAt, std::nullopt);
    if (dismissed && secondsBetween(*dismissed, m_options.now()) < kDismissGraceSeconds)
        return;
    popover()->showAt(anchor());
    checkNow();
}

void StatusBarController::showPopover() {
    if (popoverShown())
        return;
    popover()->showAt(anchor());
    checkNow();
}

void StatusBarController::closePopover() {
    if (!m_popover)
        return;
    m_closingByToggle = true;
    m_popover->close();
    m_closingByToggle = false;
}

void StatusBarController::showContextMenu() {
    closePopover();
    const QRect at = anchor();
    m_menu->popup(QPoint(at.left(), at.top() + at.height()));
}

void StatusBarController::buildMenu() {
    m_menu = new QMenu;
    connect(m_menu, &QMenu::aboutToShow, this, &StatusBarController::closePopover);
    m_menu->addAction(QStringLiteral("Check now"), this, &StatusBarController::checkNow);
    m_menu->addAction(QStringLiteral("Settings\u2026"), this, &StatusBarController::openSettings);
    QMenu* help = m_menu->addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("Getting started"), this, &StatusBarController::openGettingStarted);
    help->addAction(QStringLiteral("Whatnot terms\u2026"), this, &StatusBarController::openWhatnotTerms);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Quit Skyvane"), this, &StatusBarController::quitApp);
    m_item->setContextMenu(m_menu);
}

// Started apart, so nothing here waits for the check.
void StatusBarController::checkNow() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_model)
                m_model->refresh(true);
        },
        Qt::QueuedConnection);
}

void StatusBarController::openSettings() {
    if (m_model)
        m_model->showSettings();
}

void StatusBarController::openGettingStarted() {
    if (m_model)
        m_model->showWelcome();
}

void StatusBarController::openWhatnotTerms() {
    m_options.opener->open(SettingsView::kWhatnotTermsURL);
}

void StatusBarController::quitApp() {
    QCoreApplication::quit();
}

} // namespace skyvane
