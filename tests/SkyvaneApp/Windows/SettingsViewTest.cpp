#include "SkyvaneApp/Views/SettingsView.h"

#include "SkyvaneApp/Views/DeveloperConnectionsView.h"
#include "tests/SkyvaneApp/ColorContrast.h"
#include "tests/SkyvaneApp/Windows/WindowsHarness.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

// Twitch's device sign-in endpoint. The sign-in tests hold the request sent here unanswered, which
// keeps the model connecting for as long as they need to look at that state.
const QString kDevice = QStringLiteral("https://id.twitch.tv/oauth2/device");

// Opens the window through the model, as the program does, instead of building a view by hand.
// Events are processed so that showing and layout are done before a test reads the widgets. Gives
// null if there is no window or it holds no SettingsView. The view belongs to the window, so the
// pointer must not outlive the harness.
SettingsView* shownSettings(WindowsHarness& h) {
    h.model().showSettings();
    QWidget* window = h.windows().settingsWindow();
    QCoreApplication::processEvents();
    return window ? window->findChild<SettingsView*>() : nullptr;
}

// Searches the whole tree below root by object name, not by the text shown, and gives null if
// nothing matches.
QLabel* labelNamed(QWidget* root, const char* name) {
    return root->findChild<QLabel*>(QString::fromLatin1(name));
}

// One kind of build: the two switches that shape the form, then what the form must show for them.
struct SectionsCase {
    const char* name;
    bool developerTools;
    std::string builtInClientID;
    // Compared as a whole vector, so an extra, missing or moved section fails the case.
    std::vector<QString> sections;
    // Spliced into the middle of two sentences, so it is a bare phrase without a full stop.
    QString platforms;
};

class SettingsSectionsTest : public ::testing::TestWithParam<SectionsCase> {};

TEST_P(SettingsSectionsTest, FormHoldsTheSectionsOfTheBuildInOrder) {
    const SectionsCase& c = GetParam();
    // Has to come before the harness, so that values left by an earlier test cannot reach its
    // model.
    clearSettings();
    WindowsHarness h(options(c.developerTools, c.builtInClientID));
    SettingsView* view = shownSettings(h);
    // Asserted, not just expected, because the lines below use the pointer.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(sectionTitles(view), c.sections);
    // With "Whatnot and Twitch" as platforms the text must end "Available now: Whatnot and
    // Twitch."
    EXPECT_EQ(
        labelNamed(view, "trackingAvailability")->text(),
        QStringLiteral("Build your watchlist without a creator cap. Checks run in the background and each "
                       "result appears as it\u2019s ready. Available now: ") +
            c.platforms + QStringLiteral("."));
    EXPECT_EQ(
        labelNamed(view, "plannedPlatforms")->text(),
        QStringLiteral("More platforms are planned. ") + c.platforms +
            QStringLiteral(" tracking is available today; other platform alerts are not included in this "
                           "release."));
    // The developer switch alone decides these three: the BuiltInTwitch case has a client ID but
    // must have neither the developer sections nor their buttons.
    EXPECT_EQ(view->developerSections() != nullptr, c.developerTools);
    EXPECT_EQ(hasButton(view, QStringLiteral("Save seller token")), c.developerTools);
    EXPECT_EQ(hasButton(view, QStringLiteral("Validate and save")), c.developerTools);
}

// The shortest form. The lists below are this one with sections put in, so a change here usually
// belongs in all four.
const std::vector<QString> kPlain = {
    "", "Live tracking", "", "Other connections", "Stream Deck \u00B7 Optional", ""};
// A built-in client ID adds one section, just before "Other connections".
const std::vector<QString> kTwitch = {
    "", "Live tracking", "", "Twitch", "Other connections", "Stream Deck \u00B7 Optional", ""};
// Developer tools add three sections, between "Other connections" and the Stream Deck.
const std::vector<QString> kDeveloper = {"",
                                         "Live tracking",
                                         "",
                                         "Other connections",
                                         "Live shopping",
                                         "Twitch \u00B7 Official API",
                                         "Experimental connections",
                                         "Stream Deck \u00B7 Optional",
                                         ""};
// Both additions at once, each in its own place: 6 titles, plus 1 for Twitch, plus 3 for the
// developer tools, makes 10.
const std::vector<QString> kBoth = {"",
                                    "Live tracking",
                                    "",
                                    "Twitch",
                                    "Other connections",
                                    "Live shopping",
                                    "Twitch \u00B7 Official API",
                                    "Experimental connections",
                                    "Stream Deck \u00B7 Optional",
                                    ""};

// The four cases are all the combinations of the two switches. The lambda puts the case name into
// the test name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Builds, SettingsSectionsTest,
                         ::testing::Values(SectionsCase{"Plain", false, "", kPlain, "Whatnot"},
                                           SectionsCase{"BuiltInTwitch", false, "abc", kTwitch,
                                                        "Whatnot and Twitch"},
                                           SectionsCase{"Developer", true, "", kDeveloper, "Whatnot"},
                                           SectionsCase{"Both", true, "abc", kBoth, "Whatnot and Twitch"}),
                         [](const auto& info) { return std::string(info.param.name); });

class SettingsViewTest : public ::testing::Test {
protected:
    // Runs before the test body, and so before the harness that the body declares.
    void SetUp() override { clearSettings(); }
};

TEST_F(SettingsViewTest, TogglesShowTheModelAndHandFlipsToIt) {
    WindowsHarness h;
    SettingsView* view = shownSettings(h);
    // The cast gives null for a button that is not a check box, so the assertion below checks the
    // kind of widget as well as its presence.
    auto* launch = qobject_cast<QCheckBox*>(buttonNamed(view, QStringLiteral("Launch at login")));
    auto* notify =
        qobject_cast<QCheckBox*>(buttonNamed(view, QStringLiteral("Notify me when a creator goes live")));
    auto* shows = qobject_cast<QCheckBox*>(buttonNamed(view, QStringLiteral("Check for live shows")));
    ASSERT_TRUE(launch && notify && shows);
    EXPECT_FALSE(launch->isChecked() || notify->isChecked() || shows->isChecked());

    launch->click();
    EXPECT_TRUE(h.loginItemRegistered());
    EXPECT_TRUE(launch->isChecked());

    // A click checks a QCheckBox by itself, so finding it unchecked right afterwards shows that
    // the view put it back. It may only turn on once the model reports that notifications are
    // enabled.
    notify->click();
    EXPECT_FALSE(notify->isChecked()); // still the model's value until it is granted
    ASSERT_TRUE(waitUntil([&] { return h.model().notificationsEnabled(); }));
    EXPECT_TRUE(notify->isChecked());

    // Flipped on and off again, because the model has to follow in both directions.
    shows->click();
    EXPECT_TRUE(h.model().whatnotExperiment());
    EXPECT_TRUE(shows->isChecked());
    shows->click();
    EXPECT_FALSE(h.model().whatnotExperiment());
    EXPECT_FALSE(shows->isChecked());
    // The result is not asserted. This only gives a running refresh time to end before the harness
    // is destroyed.
    waitUntil([&] { return !h.model().refreshing(); });
}

TEST_F(SettingsViewTest, QuitAsksTheApplicationToEnd) {
    WindowsHarness h;
    SettingsView* view = shownSettings(h);
    // The harness counts the request in quits, so the test process itself goes on.
    buttonNamed(view, QStringLiteral("Quit Skyvane"))->click();
    EXPECT_EQ(h.quits, 1);
}

TEST_F(SettingsViewTest, ModelMessageIsPinnedAboveTheFormInReadableOrangeUntilDismissed) {
    WindowsHarness h(options(true));
    SettingsView* view = shownSettings(h);
    QLabel* line = labelNamed(view, "modelMessage");
    // isVisibleTo asks whether the line would show if the view did. The visibleRegion checks
    // further down are stricter: they ask whether any of it is really on view and not clipped
    // away.
    EXPECT_FALSE(line->isVisibleTo(view));
    // A Page ID the model refuses, from the foot of the long developer form, puts its message up at once.
    auto* scroll = view->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    // The form must be taller than its viewport, or the scrolling below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // "page" is not a number, so the model refuses it on the click and the message can be read
    // without waiting.
    view->findChild<QLineEdit*>(QStringLiteral("Numeric Page ID"))->setText(QStringLiteral("page"));
    buttonNamed(view, QStringLiteral("Remove connection"))->click();
    EXPECT_TRUE(line->isVisibleTo(view));
    EXPECT_EQ(line->text(), QStringLiteral("Enter the numeric Facebook Page ID."));
    // Plain text keeps any markup in a message from being rendered.
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Orange, and dark enough to read on the window.
    const QColor text = line->palette().color(QPalette::WindowText);
    // 4.5 to 1 is the WCAG AA minimum for text of normal size.
    EXPECT_GE(contrast(text, view->palette().color(QPalette::Window)), 4.5) << text.name().toStdString();
    // Hue runs in degrees with red at 0 and yellow at 60, so 20 to 45 leaves out both. A grey has
    // hue -1 and fails here too.
    EXPECT_GE(text.hsvHue(), 20);
    EXPECT_LE(text.hsvHue(), 45);
    for (auto* label : view->findChildren<QLabel*>())
        EXPECT_NE(label->textFormat(), Qt::RichText);
    // Seen whatever part of the form is scrolled into view.
    EXPECT_FALSE(scroll->isAncestorOf(line));
    // Bottom, top and middle. Events are processed after each move so that the region is read from
    // the settled layout.
    for (int at : {bar->maximum(), bar->minimum(), bar->maximum() / 2}) {
        bar->setValue(at);
        QCoreApplication::processEvents();
        EXPECT_FALSE(line->visibleRegion().isEmpty()) << "scrolled to " << at;
    }
    // Dismissed here as in the popover; the next message shows again.
    auto* dismiss = view->findChild<QPushButton*>(QStringLiteral("dismissMessage"));
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->text(), QStringLiteral("Dismiss"));
    EXPECT_FALSE(dismiss->visibleRegion().isEmpty());
    dismiss->click();
    EXPECT_TRUE(h.model().message().isNull());
    EXPECT_FALSE(line->isVisibleTo(view));
    // The field still holds "page", so the same refusal comes again. An identical message must
    // reappear after it was dismissed.
    buttonNamed(view, QStringLiteral("Remove connection"))->click();
    EXPECT_TRUE(line->isVisibleTo(view));
}

TEST_F(SettingsViewTest, TwitchSectionFollowsSignInAndAlwaysUsesTheBuiltInClientID) {
    WindowsHarness h(options(true, "built-in-id"));
    // Set before the click, so that the sign-in request is caught and stays unanswered while the
    // waiting state is examined.
    auto held = h.http->holdUntilStopped(kDevice.toStdString());
    SettingsView* view = shownSettings(h);
    auto* section = view->findChild<QWidget*>(QStringLiteral("twitchSection"));
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(
        hasLabel(section, QStringLiteral("Connect your Twitch account to follow your favorite streamers.")));
    // A rival ID typed into the developer field. The request sent from the Twitch section must
    // still carry built-in-id.
    view->findChild<QLineEdit*>(QStringLiteral("Public client ID"))->setText(QStringLiteral("developer-id"));

    buttonNamed(section, QStringLiteral("Connect Twitch"))->click();
    // The request goes out some time after the click, so the list of requests is only read once it
    // has been sent.
    ASSERT_TRUE(held->waitUntilSent());
    ASSERT_EQ(h.http->requests().size(), 1u);
    EXPECT_NE(h.http->requests()[0].body.find("client_id=built-in-id"), std::string::npos);
    // Buttons are found by the text they bear at the moment, so during sign-in this one is looked
    // up by its waiting text.
    auto* waiting = buttonNamed(section, QStringLiteral("Waiting for Twitch\u2026"));
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->isEnabled());
    auto* cancel = buttonNamed(section, QStringLiteral("Cancel"));
    EXPECT_FALSE(cancel->isHidden());
    // The button exists all the while and is only hidden, so the lookup finds it.
    EXPECT_TRUE(buttonNamed(section, QStringLiteral("Disconnect Twitch"))->isHidden());
    EXPECT_TRUE(hasLabel(section, QStringLiteral("Requesting a secure sign-in code\u2026")));

    cancel->click();
    // Cancelling also ends later. The buttons are only back in their idle state once the model has
    // stopped connecting.
    ASSERT_TRUE(waitUntil([&] { return !h.model().connecting(); }));
    EXPECT_TRUE(held->sawStop());
    auto* connect = buttonNamed(section, QStringLiteral("Connect Twitch"));
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_FALSE(connect->isHidden());
    EXPECT_TRUE(cancel->isHidden());
    // The wording is left open: there must be some message, and the section must show that very
    // one.
    EXPECT_FALSE(h.model().connectionMessage().isEmpty());
    EXPECT_TRUE(hasLabel(section, h.model().connectionMessage()));
}

TEST_F(SettingsViewTest, ConnectedTwitchOffersOnlyDisconnect) {
    // The third argument starts the model already connected to Twitch.
    WindowsHarness h(options(false, "built-in-id", true));
    SettingsView* view = shownSettings(h);
    auto* section = view->findChild<QWidget*>(QStringLiteral("twitchSection"));
    EXPECT_TRUE(hasLabel(section, QStringLiteral("Connected. Add creators to receive live alerts.")));
    auto* disconnect = buttonNamed(section, QStringLiteral("Disconnect Twitch"));
    EXPECT_FALSE(disconnect->isHidden());
    // Goes through the buttons of the section instead of naming them, so one added later that
    // stays visible here fails the test.
    for (auto* button : section->findChildren<QAbstractButton*>())
        if (button != disconnect) {
            EXPECT_TRUE(button->isHidden()) << button->text().toStdString();
        }

    disconnect->click();
    ASSERT_TRUE(waitUntil([&] { return !h.model().twitchConnected(); }));
    EXPECT_FALSE(buttonNamed(section, QStringLiteral("Connect Twitch"))->isHidden());
    EXPECT_TRUE(disconnect->isHidden());
    // Disconnecting must leave nothing behind in the secret store.
    EXPECT_EQ(h.secrets->size(), 0u);
    waitUntil([&] { return !h.model().refreshing(); });
}

// The connected state decides first: a sign-in started from the developer section while connected
// leaves section 4 with Disconnect alone, while the developer row shows its own sign-in state.
TEST_F(SettingsViewTest, ASignInWhileConnectedOffersNeitherConnectNorCancelInTheTwitchSection) {
    WindowsHarness h(options(true, "built-in-id", true));
    auto held = h.http->holdUntilStopped(kDevice.toStdString());
    SettingsView* view = shownSettings(h);
    ASSERT_TRUE(h.model().twitchConnected());
    DeveloperConnectionsView* developer = view->developerSections();
    ASSERT_NE(developer, nullptr);
    developer->findChild<QLineEdit*>(QStringLiteral("Public client ID"))
        ->setText(QStringLiteral("developer-id"));
    // Searched for below the developer sections, because the Twitch section uses the same button
    // text.
    buttonNamed(developer, QStringLiteral("Connect Twitch"))->click();
    ASSERT_TRUE(held->waitUntilSent());
    // Connecting and connected at once is the state under test, so both are asserted before the
    // buttons are judged.
    ASSERT_TRUE(h.model().connecting());
    ASSERT_TRUE(h.model().twitchConnected());

    auto* section = view->findChild<QWidget*>(QStringLiteral("twitchSection"));
    auto* disconnect = buttonNamed(section, QStringLiteral("Disconnect Twitch"));
    EXPECT_FALSE(disconnect->isHidden());
    for (auto* button : section->findChildren<QAbstractButton*>())
        if (button != disconnect) {
            EXPECT_TRUE(button->isHidden()) << button->text().toStdString();
        }
    EXPECT_FALSE(buttonNamed(developer, QStringLiteral("Waiting for Twitch\u2026"))->isHidden());
    EXPECT_FALSE(buttonNamed(developer, QStringLiteral("Cancel"))->isHidden());
    EXPECT_FALSE(buttonNamed(developer, QStringLiteral("Disconnect"))->isHidden());

    // Ends the held sign-in, so that it is not still open when the harness goes away.
    buttonNamed(developer, QStringLiteral("Cancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return !h.model().connecting(); }));
    waitUntil([&] { return !h.model().refreshing(); });
}

} // namespace
} // namespace skyvane::test
