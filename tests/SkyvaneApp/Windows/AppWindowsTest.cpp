/*
 * Drives the Settings and Welcome windows through a WindowsHarness: the model is asked to show a
 * window, then the windows object is asked for the resulting widget. Pointers are compared to
 * prove that a closed window is hidden and reused, not rebuilt. Buttons, menu entries and key
 * presses are followed to their effects: the stored first-run flag, the addresses the recording
 * opener received and the quit count. Stored settings outlive a test, so the fixture clears them
 * before each one.
 */
#include "SkyvaneApp/Views/MossgateCredit.h"
#include "SkyvaneApp/Views/SettingsView.h"
#include "SkyvaneApp/Views/StreamDeckSetupView.h"
#include "SkyvaneApp/Views/WelcomeView.h"
#include "tests/SkyvaneApp/Windows/WindowsHarness.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QToolButton>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

// Reads the flag from storage through its own QSettings, not from the model, so a true result
// means it was written. An absent key reads as false.
bool hasOpened() {
    QSettings settings(QStringLiteral("Mossgate Applications"), QStringLiteral("Skyvane"));
    return settings.value(QStringLiteral("hasOpenedSkyvane"), false).toBool();
}

class AppWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { clearSettings(); }
};

TEST_F(AppWindowsTest, SettingsWindowIsMadeOnceHiddenOnCloseAndShownAgainWhereItWas) {
    WindowsHarness h;
    // No window exists until it is first asked for.
    EXPECT_EQ(h.windows().settingsWindow(), nullptr);
    h.model().showSettings();
    QWidget* window = h.windows().settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Skyvane \u2014 Settings"));
    EXPECT_EQ(window->size(), QSize(540, 700));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Asking while the window is already open must give the same widget, and a null parent keeps
    // it a top-level window of its own.
    h.model().showSettings();
    EXPECT_EQ(h.windows().settingsWindow(), window);
    EXPECT_EQ(window->parentWidget(), nullptr);

    // Shifts the window off its first place, then reads the position back, so the later comparison
    // uses where it really ended up.
    window->move(window->pos() + QPoint(37, 21));
    const QPoint moved = window->pos();
    window->close();
    EXPECT_FALSE(window->isVisible());
    h.model().showSettings();
    EXPECT_EQ(h.windows().settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), moved); // centred only when made
}

TEST_F(AppWindowsTest, WelcomeWindowIsMadeOnceAndClosingItLeavesTheFirstRunFlagAlone) {
    WindowsHarness h;
    h.model().showWelcome();
    QWidget* window = h.windows().welcomeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Welcome to Skyvane"));
    EXPECT_EQ(window->width(), 470);
    EXPECT_GE(window->height(), window->findChild<WelcomeView*>()->minimumSizeHint().height());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Closing alone must not record the first run; the button in the next test does.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(hasOpened());
    h.model().showWelcome();
    EXPECT_EQ(h.windows().welcomeWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AppWindowsTest, SetUpMyAlertsRecordsTheFirstRunClosesWelcomeAndReusesOneSettingsWindow) {
    WindowsHarness h;
    h.model().showWelcome();
    QWidget* welcome = h.windows().welcomeWindow();
    ASSERT_NE(welcome, nullptr);
    buttonNamed(welcome, QStringLiteral("Set up my alerts"))->click();
    // Effects are checked right after click(), so the handler has to finish them before it
    // returns.
    EXPECT_TRUE(hasOpened());
    EXPECT_FALSE(welcome->isVisible());
    QWidget* settings = h.windows().settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());

    // Second round with both windows already made but hidden: the button must bring back the same
    // Settings widget.
    settings->close();
    h.model().showWelcome();
    EXPECT_EQ(h.windows().welcomeWindow(), welcome);
    buttonNamed(welcome, QStringLiteral("Set up my alerts"))->click();
    EXPECT_EQ(h.windows().settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(welcome->isVisible());
    EXPECT_TRUE(hasOpened());
}

TEST_F(AppWindowsTest, GettingStartedOpensTheWelcomeWindowAndKeepsSettingsOpen) {
    WindowsHarness h;
    h.model().showSettings();
    QWidget* settings = h.windows().settingsWindow();
    auto* help = settings->findChild<QToolButton*>(QStringLiteral("help"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("Help"));
    const auto actions = help->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Getting started"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Platform information"));
    actions[0]->trigger();
    ASSERT_NE(h.windows().welcomeWindow(), nullptr);
    EXPECT_TRUE(h.windows().welcomeWindow()->isVisible());
    EXPECT_TRUE(settings->isVisible());

    const auto terms = actions[1]->menu()->actions();
    ASSERT_EQ(terms.size(), 1);
    EXPECT_EQ(terms[0]->text(), QStringLiteral("Whatnot terms"));
    terms[0]->trigger();
    // Comparing the whole list also proves that a single address was opened.
    EXPECT_EQ(h.opener->opened, std::vector<std::string>{SettingsView::kWhatnotTermsURL});
}

// Return on the focused control, as a keyboard user presses it; the key goes where Qt sends it
// (to the control, then up to its window).
void pressReturn(QWidget* focus) {
    focus->setFocus(Qt::TabFocusReason);
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack.
    // Press and release are both sent because a control may act on either.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(focus, &release);
}

TEST_F(AppWindowsTest, ReturnPressesTheFocusedButtonInEveryWindowAndLeavesCheckBoxesAlone) {
    WindowsHarness h;
    h.model().showWelcome();
    QWidget* welcome = h.windows().welcomeWindow();
    ASSERT_NE(welcome, nullptr);
    pressReturn(welcome->findChild<MossgateCredit*>());
    EXPECT_EQ(h.opener->opened, std::vector<std::string>{MossgateCredit::kSiteURL}) << "the credit link";
    pressReturn(buttonNamed(welcome, QStringLiteral("Set up my alerts")));
    EXPECT_TRUE(hasOpened());
    EXPECT_FALSE(welcome->isVisible());
    QWidget* settings = h.windows().settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());

    auto* launch = settings->findChild<QCheckBox*>();
    ASSERT_NE(launch, nullptr);
    // The starting state is taken as found; what matters is that Return doesn't change it.
    const bool was = launch->isChecked();
    pressReturn(launch);
    EXPECT_EQ(launch->isChecked(), was) << "Return toggled a check box";

    pressReturn(buttonNamed(settings, QStringLiteral("Set up Stream Deck\u2026")));
    auto* view = settings->findChild<SettingsView*>();
    ASSERT_TRUE(waitUntil([&] { return view->deckSetup() && view->deckSetup()->isVisible(); }))
        << "the Stream Deck sheet did not open";
    // A QPointer turns null if the sheet is deleted on closing, so the wait accepts a deleted
    // sheet as well as a hidden one.
    QPointer<StreamDeckSetupView> sheet = view->deckSetup();
    pressReturn(buttonNamed(sheet, QStringLiteral("Done")));
    EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); })) << "the sheet stayed open";

    pressReturn(buttonNamed(settings, QStringLiteral("Quit Skyvane")));
    // Exactly one, so the press and the release must not each trigger the button.
    EXPECT_EQ(h.quits, 1);
}

} // namespace
} // namespace skyvane::test
