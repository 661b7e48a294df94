/*
 * Checks the sheet that installs the Stream Deck companion: which button it offers, what it opens
 * and when it shows a failure. The harness supplies a host location, a package path and an opener
 * that records what it is asked to open and can be told to refuse. Most tests build the sheet
 * directly on those services; the last goes through the settings window to check how the sheet is
 * opened, closed and replaced.
 */
#include "SkyvaneApp/Views/StreamDeckSetupView.h"

#include "SkyvaneApp/Views/SettingsView.h"
#include "tests/SkyvaneApp/Windows/WindowsHarness.h"

#include <QFile>
#include <QLabel>
#include <QUrl>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

// The three flags after the name set the scene. The rest is what the sheet must then show and do.
struct SheetCase {
    const char* name;
    bool hostInstalled;
    bool packagePresent;
    bool openerAccepts;
    QString primaryLabel;
    bool openEnabled;
    // No value means that the sheet has no message and its message line is hidden.
    std::optional<QString> message;
    // Tells whether the opener is asked, not whether it succeeds: in the Refused case this is true
    // and there is a message as well.
    bool opensPackage;
    bool opensDownloads;
};

class StreamDeckSheetTest : public ::testing::TestWithParam<SheetCase> {};

TEST_P(StreamDeckSheetTest, PrimaryButtonFollowsTheHostAndThePackage) {
    const SheetCase& c = GetParam();
    clearSettings();
    WindowsHarness h;
    if (c.hostInstalled)
        h.streamDeck->location = QStringLiteral("/usr/share/applications/opendeck.desktop");
    if (c.packagePresent) {
        // The file is closed at the end of this block, so its content is written out before the
        // sheet is built.
        QFile package(h.services.pluginPackage);
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write("PK");
    }
    h.opener->accept = c.openerAccepts;
    StreamDeckSetupView sheet(h.services);
    auto* primary = buttonNamed(&sheet, c.primaryLabel);
    ASSERT_NE(primary, nullptr);
    // The button is there without a host too, but disabled.
    EXPECT_EQ(buttonNamed(&sheet, QStringLiteral("Open Stream Deck"))->isEnabled(), c.openEnabled);
    // Installed or not, the sheet names the host it installs into and opens.
    auto* host = sheet.findChild<QLabel*>(QStringLiteral("deckHost"));
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->text().contains(QStringLiteral("Test Deck Host"))) << host->text().toStdString();

    primary->click();
    EXPECT_EQ(sheet.message(), c.message);
    auto* line = sheet.findChild<QLabel*>(QStringLiteral("installerMessage"));
    EXPECT_EQ(!line->isHidden(), c.message.has_value());
    if (c.message) {
        EXPECT_EQ(line->text(), *c.message);
    }
    // With both flags false the list stays empty, so the NoPackage case also proves that nothing
    // was opened.
    std::vector<std::string> expected;
    if (c.opensPackage)
        expected.push_back(QUrl::fromLocalFile(h.services.pluginPackage).toString().toStdString());
    if (c.opensDownloads)
        expected.push_back("https://deck-host.example/releases"); // the host's page, not the vendor's
    EXPECT_EQ(h.opener->opened, expected);
}

// NoHost has a package and still goes to the download page, so the missing host decides first.
// NoPackage stops before the opener is asked, while Refused asks it and reports the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamDeckSheetTest,
    ::testing::Values(
        SheetCase{"NoHost", false, true, true, "Get Stream Deck software", false, std::nullopt, false, true},
        SheetCase{"Installs", true, true, true, "Install companion", true, std::nullopt, true, false},
        SheetCase{"NoPackage", true, false, true, "Install companion", true,
                  QStringLiteral("This build doesn\u2019t include the companion installer yet."), false,
                  false},
        SheetCase{"Refused", true, true, false, "Install companion", true,
                  QStringLiteral("Couldn\u2019t open the installer. Open Stream Deck, then try again."), true,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamDeckSetupViewTest, ALaterSuccessfulOpenTakesTheFailureBack) {
    clearSettings();
    WindowsHarness h;
    h.streamDeck->location = QStringLiteral("/opt/deck/bin/opendeck");
    QFile package(h.services.pluginPackage);
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write("PK");
    package.close();
    StreamDeckSetupView sheet(h.services);
    auto* install = buttonNamed(&sheet, QStringLiteral("Install companion"));
    auto* line = sheet.findChild<QLabel*>(QStringLiteral("installerMessage"));

    // Both clicks go to the same sheet, first with an opener that refuses and then with one that
    // accepts, so the message has to be withdrawn and not merely absent.
    h.opener->accept = false;
    install->click();
    ASSERT_TRUE(sheet.message().has_value());
    EXPECT_FALSE(line->isHidden());
    h.opener->accept = true;
    install->click();
    EXPECT_FALSE(sheet.message().has_value());
    EXPECT_TRUE(line->isHidden());
    // The refused attempt is recorded too, which makes two.
    EXPECT_EQ(h.opener->opened.size(), 2u);
}

TEST(StreamDeckSetupViewTest, OpenStreamDeckStartsTheHostFoundNow) {
    clearSettings();
    WindowsHarness h;
    // Built while no host is known. The host appears only afterwards, so the sheet must not rely
    // on what it found at the start.
    StreamDeckSetupView sheet(h.services);
    auto* open = buttonNamed(&sheet, QStringLiteral("Open Stream Deck"));
    EXPECT_FALSE(open->isEnabled());

    h.streamDeck->location = QStringLiteral("/opt/deck/bin/opendeck");
    sheet.show(); // drawn again
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(hasButton(&sheet, QStringLiteral("Install companion")));
    open->click();
    EXPECT_EQ(h.streamDeck->launched, std::vector<QString>{QStringLiteral("/opt/deck/bin/opendeck")});
    // The host is started through the Stream Deck service, not handed to the URL opener.
    EXPECT_TRUE(h.opener->opened.empty());
}

TEST(StreamDeckSetupViewTest, DoneClosesTheSheetAndANewOneStartsWithoutAMessage) {
    clearSettings();
    WindowsHarness h;
    h.streamDeck->location = QStringLiteral("/opt/deck/bin/opendeck"); // no package in the build
    h.model().showSettings();
    QWidget* window = h.windows().settingsWindow();
    auto* view = window->findChild<SettingsView*>();
    buttonNamed(window, QStringLiteral("Set up Stream Deck\u2026"))->click();
    ASSERT_TRUE(view->showDeckSetup());
    StreamDeckSetupView* sheet = view->deckSetup();
    EXPECT_TRUE(sheet->isVisible());
    // Window modal blocks the settings window below the sheet, not the whole application.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    buttonNamed(sheet, QStringLiteral("Install companion"))->click();
    // A message must be up before Done, or the check on the second sheet would prove nothing.
    ASSERT_TRUE(sheet->message().has_value());

    buttonNamed(sheet, QStringLiteral("Done"))->click();
    EXPECT_FALSE(view->showDeckSetup());
    EXPECT_TRUE(window->isVisible());

    buttonNamed(window, QStringLiteral("Set up Stream Deck\u2026"))->click();
    ASSERT_TRUE(view->showDeckSetup());
    // The sheet is asked for again here, because the earlier pointer belongs to the sheet that was
    // closed.
    EXPECT_FALSE(view->deckSetup()->message().has_value());
    EXPECT_TRUE(view->deckSetup()->findChild<QLabel*>(QStringLiteral("installerMessage"))->isHidden());
}

} // namespace
} // namespace skyvane::test
