/*
 * Exercises the developer connections form against a harness whose web requests, secret store and
 * link opener can be inspected. Tests type into fields found by title, press buttons found by
 * their words, then look at the stored secret, the model's message or the request sent. A save may
 * finish after the click returns, so the checks wait for the token field to empty before reading
 * the store.
 */
#include "SkyvaneApp/Views/DeveloperConnectionsView.h"
#include "SkyvaneApp/Views/DisclosureGroup.h"
#include "tests/SkyvaneApp/ColorContrast.h"
#include "tests/SkyvaneApp/Windows/WindowsHarness.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QToolButton>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

// Service name under which the tests read secrets back; the account name picks the entry within
// it.
const char* const kVault = AppModel::kVaultService;

class DeveloperConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override { clearSettings(); }

    // Looks the edit up by object name, which has to equal the field's title. A missing field is
    // reported here with that title, then returned as null.
    QLineEdit* field(DeveloperConnectionsView& view, const char* title) {
        auto* edit = view.findChild<QLineEdit*>(QString::fromUtf8(title));
        EXPECT_NE(edit, nullptr) << title;
        return edit;
    }
    // A button that can't be found counts as disabled, so only a true result shows that it exists.
    bool enabled(DeveloperConnectionsView& view, const QString& text) {
        auto* button = buttonNamed(&view, text);
        return button && button->isEnabled();
    }
};

TEST_F(DeveloperConnectionsTest, WithEveryFieldEmptyOnlyTheRemoveButtonsForOneAccountAreEnabled) {
    WindowsHarness h(options(true));
    DeveloperConnectionsView view(h.model(), h.opener);
    // Each Remove button that is on acts on one fixed account. Remove connection is off because
    // its account depends on the Page ID, which is still empty, and the save and connect buttons
    // are off until something is typed.
    const std::vector<std::pair<QString, bool>> expected = {
        {"Save seller token", false}, {"Remove seller token", true}, {"Connect Twitch", false},
        {"Validate and save", false}, {"Save connection", false},    {"Remove connection", false},
        {"Save key", false},          {"Remove key", true},          {"Save token", false},
        {"Remove token", true},
    };
    for (const auto& [text, on] : expected)
        EXPECT_EQ(enabled(view, text), on) << text.toStdString();
    for (const char* secure :
         {"Approved seller API access token", "Access token for this client ID",
          "Approved access token for this Page", "YouTube Data API key", "Kick access token"})
        EXPECT_EQ(field(view, secure)->echoMode(), QLineEdit::Password) << secure;
    for (const char* plain : {"Public client ID", "Numeric Page ID"})
        EXPECT_EQ(field(view, plain)->echoMode(), QLineEdit::Normal) << plain;
    for (auto* group : view.findChildren<DisclosureGroup*>())
        EXPECT_FALSE(group->expanded()) << group->toggle()->text().toStdString();
}

TEST_F(DeveloperConnectionsTest, FacebookSaveEmptiesTheTokenAndKeepsThePageID) {
    WindowsHarness h(options(true));
    DeveloperConnectionsView view(h.model(), h.opener);
    // The Page ID alone is enough to name the account to remove, but saving needs the token too.
    field(view, "Numeric Page ID")->setText(QStringLiteral("12345"));
    EXPECT_TRUE(enabled(view, QStringLiteral("Remove connection")));
    EXPECT_FALSE(enabled(view, QStringLiteral("Save connection")));
    field(view, "Approved access token for this Page")->setText(QStringLiteral("page-token"));
    ASSERT_TRUE(enabled(view, QStringLiteral("Save connection")));

    buttonNamed(&view, QStringLiteral("Save connection"))->click();
    ASSERT_TRUE(
        waitUntil([&] { return field(view, "Approved access token for this Page")->text().isEmpty(); }));
    // Only the token is cleared. The Page ID stays and forms the account name: 12345 is stored
    // under facebook.12345.
    EXPECT_EQ(field(view, "Numeric Page ID")->text(), QStringLiteral("12345"));
    EXPECT_EQ(h.secrets->read(kVault, "facebook.12345"), std::optional<std::string>("page-token"));
    EXPECT_EQ(h.model().message(), QStringLiteral("Facebook Page connection updated."));
    // Lets a running refresh finish before the view and harness are destroyed.
    waitUntil([&] { return !h.model().refreshing(); });
}

// One credential's field title and button words, with the account its secret is stored under.
struct SaveCase {
    const char* field;
    const char* save;
    const char* remove;
    const char* account;
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class CredentialSaveTest : public DeveloperConnectionsTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(CredentialSaveTest, SaveHandsTheTextOnAndEmptiesTheFieldRemoveDeletes) {
    const SaveCase& c = GetParam();
    WindowsHarness h(options(true));
    DeveloperConnectionsView view(h.model(), h.opener);
    field(view, c.field)->setText(QStringLiteral("secret-value"));
    buttonNamed(&view, QString::fromUtf8(c.save))->click();
    ASSERT_TRUE(waitUntil([&] { return field(view, c.field)->text().isEmpty(); }));
    EXPECT_EQ(h.secrets->read(kVault, c.account), std::optional<std::string>("secret-value"));

    buttonNamed(&view, QString::fromUtf8(c.remove))->click();
    ASSERT_TRUE(waitUntil([&] { return !h.secrets->read(kVault, c.account); }));
    waitUntil([&] { return !h.model().refreshing(); });
}

// These accounts have fixed names. Facebook's is built from the Page ID, so it has its own test
// above.
INSTANTIATE_TEST_SUITE_P(
    Accounts, CredentialSaveTest,
    ::testing::Values(SaveCase{"Approved seller API access token", "Save seller token", "Remove seller token",
                               "whatnot"},
                      SaveCase{"YouTube Data API key", "Save key", "Remove key", "youtube"},
                      SaveCase{"Kick access token", "Save token", "Remove token", "kick"}));

TEST_F(DeveloperConnectionsTest, BlankTokenCountsAsTypedAndIsEmptiedAfterTheSave) {
    WindowsHarness h(options(true));
    DeveloperConnectionsView view(h.model(), h.opener);
    // Three spaces are not an empty field, so the button turns on. The model trims them to
    // nothing, and saving nothing removes the credential, as the message shows.
    field(view, "Kick access token")->setText(QStringLiteral("   "));
    ASSERT_TRUE(enabled(view, QStringLiteral("Save token")));
    buttonNamed(&view, QStringLiteral("Save token"))->click();
    ASSERT_TRUE(waitUntil([&] { return field(view, "Kick access token")->text().isEmpty(); }));
    EXPECT_EQ(h.model().message(), QStringLiteral("Kick credential removed.")); // the model trimmed it
    waitUntil([&] { return !h.model().refreshing(); });
}

TEST_F(DeveloperConnectionsTest, SignInRowFollowsTheModelAndValidateWaitsForIt) {
    WindowsHarness h(options(true));
    // Set up before the click so that the device request stays unanswered and the form can be
    // examined midway through signing in.
    auto held = h.http->holdUntilStopped("https://id.twitch.tv/oauth2/device");
    DeveloperConnectionsView view(h.model(), h.opener);
    field(view, "Public client ID")->setText(QStringLiteral("dev-id"));
    field(view, "Access token for this client ID")->setText(QStringLiteral("token"));
    EXPECT_TRUE(enabled(view, QStringLiteral("Validate and save")));

    buttonNamed(&view, QStringLiteral("Connect Twitch"))->click();
    ASSERT_TRUE(held->waitUntilSent());
    EXPECT_NE(h.http->requests()[0].body.find("client_id=dev-id"), std::string::npos);
    // The connect button changes its words and is disabled while the sign-in runs. Validate and
    // save goes off as well, though both its fields are still filled.
    EXPECT_FALSE(enabled(view, QStringLiteral("Waiting for Twitch\u2026")));
    EXPECT_FALSE(enabled(view, QStringLiteral("Validate and save")));
    // The view is never shown here, so isVisible() would be false for every button; isHidden()
    // reads each button's own state.
    EXPECT_FALSE(buttonNamed(&view, QStringLiteral("Cancel"))->isHidden());
    EXPECT_TRUE(buttonNamed(&view, QStringLiteral("Disconnect"))->isHidden());
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("Requesting a secure sign-in code\u2026")));

    buttonNamed(&view, QStringLiteral("Cancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return !h.model().connecting(); }));
    EXPECT_TRUE(enabled(view, QStringLiteral("Connect Twitch")));
    EXPECT_TRUE(enabled(view, QStringLiteral("Validate and save")));
    EXPECT_TRUE(buttonNamed(&view, QStringLiteral("Cancel"))->isHidden());
}

TEST_F(DeveloperConnectionsTest, ConnectedRowKeepsConnectBesideDisconnect) {
    WindowsHarness h(options(true, "", true));
    DeveloperConnectionsView view(h.model(), h.opener);
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("Connected. Checks run every minute.")));
    field(view, "Public client ID")->setText(QStringLiteral("dev-id"));
    EXPECT_TRUE(enabled(view, QStringLiteral("Connect Twitch")));
    EXPECT_FALSE(buttonNamed(&view, QStringLiteral("Connect Twitch"))->isHidden()); // there in every state
    EXPECT_FALSE(buttonNamed(&view, QStringLiteral("Disconnect"))->isHidden());
    EXPECT_TRUE(buttonNamed(&view, QStringLiteral("Cancel"))->isHidden());
}

TEST_F(DeveloperConnectionsTest, TypedClientIDIsStoredAtOnceAndShownByTheNextForm) {
    WindowsHarness h(options(true));
    {
        // The inner scope destroys this form, so the second one can't take the ID from it.
        DeveloperConnectionsView view(h.model(), h.opener);
        QLineEdit* id = field(view, "Public client ID");
        id->setFocus();
        id->insert(QStringLiteral("typed-id")); // as typed: emits textEdited
    }
    QSettings settings(QStringLiteral("Mossgate Applications"), QStringLiteral("Skyvane"));
    EXPECT_EQ(settings.value(QStringLiteral("twitchClientID")).toString(), QStringLiteral("typed-id"));
    DeveloperConnectionsView again(h.model(), h.opener);
    EXPECT_EQ(field(again, "Public client ID")->text(), QStringLiteral("typed-id"));
}

TEST_F(DeveloperConnectionsTest, ConsoleLinkReadsAsALinkAndOpensTheTwitchDeveloperConsole) {
    WindowsHarness h(options(true));
    DeveloperConnectionsView view(h.model(), h.opener);
    // Opened so that whatever the groups hold is laid out and can be measured and drawn.
    for (DisclosureGroup* group : view.findChildren<DisclosureGroup*>())
        group->setExpanded(true);
    // A width of 500 leaves the link room to stretch, so a width equal to its size hint shows that
    // it doesn't.
    view.resize(500, view.sizeHint().height());
    view.show();
    QCoreApplication::processEvents();
    QAbstractButton* link = buttonNamed(&view, QStringLiteral("Open Twitch developer console"));
    // Underlined, as wide as its words at the start of the line, not a centred bar of text.
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->width(), link->sizeHint().width());
    EXPECT_LT(link->mapTo(&view, QPoint(0, 0)).x(), 40);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // Drawn without a bezel, its words in a colour (not the black of other text) that reads.
    const QImage image = link->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor background = view.palette().color(QPalette::Window);
    // Starts at the background, whose contrast with itself is 1, and moves to whichever pixel
    // stands out most. Smoothed letter edges blend with the background and contrast less, so this
    // ends near the text colour itself.
    QColor strongest = background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (contrast(QColor(image.pixel(x, y)), background) > contrast(strongest, background))
                strongest = QColor(image.pixel(x, y));
    EXPECT_EQ(QColor(image.pixel(0, 0)), background) << "a bezel";
    // Black and greys have a saturation of 0 or close to it, so 80 out of 255 demands a real
    // colour.
    EXPECT_GE(strongest.hsvSaturation(), 80) << strongest.name().toStdString();
    EXPECT_GE(contrast(strongest, background), 4.5) << strongest.name().toStdString();
    link->click();
    EXPECT_EQ(h.opener->opened, std::vector<std::string>{"https://dev.twitch.tv/console/apps"});
}

} // namespace
} // namespace skyvane::test
