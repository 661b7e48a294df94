// How the windows look: text sizes in layout pixels, the accent buttons, and no text cut off.
#include "SkyvaneApp/Views/Accent.h"
#include "SkyvaneApp/Views/DisclosureGroup.h"
#include "SkyvaneApp/Views/SettingsView.h"
#include "SkyvaneApp/Views/StreamDeckSetupView.h"
#include "SkyvaneApp/Views/WelcomeView.h"
#include "tests/SkyvaneApp/ViewChecks.h"
#include "tests/SkyvaneApp/Windows/WindowsHarness.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

// Matches the whole text exactly, so a reworded label gives null. If several labels share the
// text, the first one found is returned.
QWidget* labelReading(QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// A label, known by its full text, with the size and weight it must be drawn in.
struct Size {
    const char* text;
    int pixels;
    QFont::Weight weight;
};

// A missing label stops this function but not the test that called it, so the remaining sizes of
// that call go unchecked while later calls still run.
void expectSizes(QWidget* root, std::initializer_list<Size> sizes) {
    for (const Size& s : sizes) {
        QWidget* label = labelReading(root, QString::fromUtf8(s.text));
        ASSERT_NE(label, nullptr) << s.text;
        // QFontInfo tells the font really used. QFont would give back the request, with a pixel
        // size of -1 if it was set in points.
        const QFontInfo font(label->font());
        EXPECT_EQ(font.pixelSize(), s.pixels) << s.text;
        EXPECT_EQ(font.weight(), s.weight) << s.text;
    }
}

// Lets the pending show and layout events run, so that a window just opened can be measured.
QWidget* shown(QWidget* window) {
    QCoreApplication::processEvents();
    return window;
}

// The platform's type ramp in the layout's pixels (body 13, caption 10, ...), not typographic
// points, which are a third larger on a 96 dpi screen.
TEST(WindowLook, TextSizesAreLayoutPixels) {
    clearSettings();
    WindowsHarness h;
    h.model().showWelcome();
    QWidget* welcome = shown(h.windows().welcomeWindow());
    expectSizes(
        welcome,
        {{"Be there when it starts.", 26, QFont::Bold},
         {"Your favorite creators, one quiet place on your computer.", 15, QFont::Normal},
         {"Keep working. A notification brings you back when a creator goes live.", 13, QFont::Normal},
         {"Your list starts empty. Add only the creators you want to follow.", 12, QFont::Normal}});
    h.model().showSettings();
    QWidget* settings = shown(h.windows().settingsWindow());
    expectSizes(settings,
                {{"Skyvane", 26, QFont::Bold},
                 {"Know when your favorite creators go live. By Mossgate Applications.", 13, QFont::Normal},
                 {"Skyvane is an independent app by Mossgate Applications.", 10, QFont::Normal}});
    // A check box is not a QLabel, so expectSizes could not find it.
    EXPECT_EQ(QFontInfo(buttonNamed(settings, "Launch at login")->font()).pixelSize(), 13);
    StreamDeckSetupView sheet(h.services);
    expectSizes(&sheet, {{"Your creators. On your Stream Deck.", 17, QFont::Bold},
                         {"Install the companion", 13, QFont::DemiBold},
                         {"Open the installer and confirm in Stream Deck.", 12, QFont::Normal}});
}

TEST(WindowLook, PrimaryButtonsAreTheAccentWithWhiteLabels) {
    clearSettings();
    WindowsHarness h;
    h.model().showWelcome();
    // No host is set, which is why the button looked up below is the one for getting the software.
    StreamDeckSetupView sheet(h.services);
    sheet.show();
    // One button from the window and one from the sheet, held to the same look.
    for (QAbstractButton* button : {buttonNamed(shown(h.windows().welcomeWindow()), "Set up my alerts"),
                                    buttonNamed(&sheet, "Get Stream Deck software")}) {
        SCOPED_TRACE(button->text().toStdString());
        const ButtonLook look = lookOf(*button);
        // A small distance is allowed, as the fill is compared as drawn and need not match to the
        // last step.
        EXPECT_LT(distance(look.fill, Accent::red()), 12) << look.fill.name().toStdString();
        EXPECT_GE(look.labelContrast, 4.5);
        // Once disabled, the button must lose the accent and look inactive: the fill nearly grey,
        // with saturation below 0.15, and the label at a contrast under 3.
        button->setEnabled(false);
        const ButtonLook off = lookOf(*button);
        EXPECT_LT(off.fill.hsvSaturationF(), 0.15) << off.fill.name().toStdString();
        EXPECT_LT(off.labelContrast, 3.0);
    }
}

TEST(WindowLook, EveryColouredTextReadsOnItsBackground) {
    clearSettings();
    // Developer tools and a built-in client ID together give the form with the most sections, so
    // more texts are checked.
    WindowsHarness h(options(true, "built-in-id"));
    h.model().showWelcome();
    EXPECT_EQ(unreadableColouredTexts(*shown(h.windows().welcomeWindow())), std::vector<std::string>{})
        << "welcome";
    // The secret store has to fail before the credential is saved. The failure puts up a message,
    // whose coloured line would otherwise stay hidden and go unchecked.
    h.secrets->failWith(-25293);
    h.model().saveCredential(QStringLiteral("token"), Platform::kick); // the message line
    ASSERT_TRUE(waitUntil([&] { return !h.model().message().isNull(); }));
    h.model().showSettings();
    QWidget* settings = shown(h.windows().settingsWindow());
    for (DisclosureGroup* group : settings->findChildren<DisclosureGroup*>())
        group->setExpanded(true); // the developer sections too, with their link
    // Expanding the groups changes the layout, so it has to settle before the texts are judged.
    QCoreApplication::processEvents();
    EXPECT_EQ(unreadableColouredTexts(*settings), std::vector<std::string>{}) << "settings";
    StreamDeckSetupView sheet(h.services);
    sheet.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(unreadableColouredTexts(sheet), std::vector<std::string>{}) << "Stream Deck sheet";
}

TEST(WindowLook, NoTextIsCutOff) {
    clearSettings();
    WindowsHarness h(options(true, "built-in-id"));
    h.model().showWelcome();
    // An empty list is expected. On failure the comparison prints the texts that were cut off,
    // which says more than a count would.
    EXPECT_EQ(clippedTexts(*shown(h.windows().welcomeWindow())), std::vector<std::string>{}) << "welcome";
    h.secrets->failWith(-25293);
    h.model().saveCredential(QStringLiteral("token"), Platform::kick);
    // Saving fails some time after the call, so the message is awaited before the window is
    // opened.
    ASSERT_TRUE(waitUntil([&] { return !h.model().message().isNull(); }));
    h.model().showSettings();
    QWidget* settings = shown(h.windows().settingsWindow());
    for (DisclosureGroup* group : settings->findChildren<DisclosureGroup*>())
        group->setExpanded(true); // the developer fields too
    QCoreApplication::processEvents();
    EXPECT_EQ(clippedTexts(*settings), std::vector<std::string>{}) << "settings";
    StreamDeckSetupView sheet(h.services);
    // Set after the sheet is built but before it is shown. Showing it makes it look for the host
    // again, and only then does "Install companion" appear.
    h.streamDeck->location = QStringLiteral("/usr/share/applications/opendeck.desktop");
    sheet.show();
    buttonNamed(&sheet, "Install companion")->click(); // no package in this build: a message
    // The message adds a line, so the sheet is fitted to its new content before clipping is
    // measured.
    sheet.adjustSize();
    QCoreApplication::processEvents();
    EXPECT_EQ(clippedTexts(sheet), std::vector<std::string>{}) << "Stream Deck sheet";
}

// The Linux build names the desktop's own facilities: the tray, the keyring, a click.
TEST(WindowTexts, NameTheDesktopsOwnFacilities) {
    clearSettings();
    // The build with the most sections, so that their wording is searched too.
    WindowsHarness h(options(true, "built-in-id"));
    h.model().showWelcome();
    h.model().showSettings();
    StreamDeckSetupView sheet(h.services);
    std::vector<QString> texts;
    // The cast gives the three entries one pointer type, which the braced list needs.
    for (QWidget* root :
         {h.windows().welcomeWindow(), h.windows().settingsWindow(), static_cast<QWidget*>(&sheet)}) {
        for (const QString& text : labelTexts(root))
            texts.push_back(text);
        // Button texts are not in labels, so they are gathered separately.
        for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
            texts.push_back(button->text());
    }
    // The search minds upper and lower case, and "Tap " ends in a space: it catches "Tap a key"
    // but not "Tapping".
    for (const QString& text : texts)
        for (const char* mac : {"Mac", "menu bar", "Keychain", "Tap "})
            EXPECT_FALSE(text.contains(QLatin1String(mac))) << text.toStdString();
    // Must occur exactly once, so both a changed wording and a doubled text fail.
    EXPECT_TRUE(
        std::count(texts.begin(), texts.end(),
                   QStringLiteral("Live keys pulse red. Other keys stay dim. Press a key to open the "
                                  "creator\u2019s stream or profile. Keep Skyvane running in your tray for "
                                  "updates.")) == 1);
}

} // namespace
} // namespace skyvane::test
