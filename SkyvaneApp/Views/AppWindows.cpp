/*
 * Makes the two windows on demand, wraps each one's view in a plain top-level widget and brings it
 * to the front. A made window stays in its pointer for the life of this object, so a later show
 * reuses it with its position and contents.
 */
#include "SkyvaneApp/Views/AppWindows.h"

#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Views/ReturnActivatesButtons.h"
#include "SkyvaneApp/Views/SettingsView.h"
#include "SkyvaneApp/Views/WelcomeView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// CustomizeWindowHint switches off the default decorations, leaving just the title and the close
// button; makeSettings adds minimising.
constexpr Qt::WindowFlags kTitledClosable =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Takes over the content: once reparented, it is deleted with the returned window.
std::unique_ptr<QWidget> windowAround(QWidget* content, const QString& title, Qt::WindowFlags flags) {
    auto window = std::make_unique<QWidget>(nullptr, flags);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(window.get());
    layout->addWidget(content);
    ReturnActivatesButtons::install(window.get());
    return window;
}

void centre(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen connected the window stays where the system puts it.
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace

AppWindows::AppWindows(AppModel& model, WindowServices services)
    : m_model(model), m_services(std::move(services)) {}

AppWindows::~AppWindows() = default;

std::unique_ptr<QWidget> AppWindows::makeWelcome() {
    auto* view = new WelcomeView(m_model, m_services.opener);
    auto window = windowAround(view, QStringLiteral("Welcome to Skyvane"), kTitledClosable);
    // As tall as the content needs at its fixed width.
    const int height =
        view->hasHeightForWidth() ? view->heightForWidth(WelcomeView::kWidth) : view->sizeHint().height();
    window->setFixedSize(WelcomeView::kWidth, height);
    return window;
}

std::unique_ptr<QWidget> AppWindows::makeSettings() {
    auto* view = new SettingsView(m_model, m_services);
    auto window = windowAround(view, QStringLiteral("Skyvane \u2014 Settings"),
                               kTitledClosable | Qt::WindowMinimizeButtonHint);
    window->setFixedSize(SettingsView::kWidth, SettingsView::kHeight);
    return window;
}

void AppWindows::showWelcome() {
    // Closing only hides the window, as delete-on-close is not set, so the pointer stays valid and
    // centring happens just once.
    if (!m_welcome) {
        m_welcome = makeWelcome();
        centre(m_welcome.get());
    }
    bringForward(m_welcome.get());
}

void AppWindows::closeWelcome() {
    // Does nothing when the window was never made.
    if (m_welcome)
        m_welcome->close();
}

void AppWindows::showSettings() {
    if (!m_settings) {
        m_settings = makeSettings();
        centre(m_settings.get());
    }
    bringForward(m_settings.get());
}

// Front, key and the application active, as a window opened from the tray must be.
void AppWindows::bringForward(QWidget* window) {
    // show alone would leave a minimised window minimised. Raising and activating follow show,
    // since a hidden window cannot be activated.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace skyvane
