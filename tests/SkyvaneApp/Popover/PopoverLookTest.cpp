// How the popover looks: text sizes in layout pixels, a header that keeps its height, the accent
// buttons, and no text cut off.
#include "SkyvaneApp/Desktop/UrlOpener.h"
#include "SkyvaneApp/Views/Accent.h"
#include "SkyvaneApp/Views/AvatarLoader.h"
#include "SkyvaneApp/Views/CreatorRow.h"
#include "SkyvaneApp/Views/ElidedLabel.h"
#include "SkyvaneApp/Views/PopoverStyle.h"
#include "SkyvaneApp/Views/TrackerView.h"
#include "tests/SkyvaneApp/Popover/PopoverTestSupport.h"
#include "tests/SkyvaneApp/ViewChecks.h"
#include "tests/support/TempDir.h"

#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

// Every test calls make() first: until then both members are null. The view owns the fake source
// and `source` merely borrows it, so the pointer is good for as long as that view lives.
class PopoverLookTest : public ::testing::Test {
protected:
    FakeTrackerSource* source = nullptr;
    std::unique_ptr<TrackerView> view;

    // `setUp` fills in the fake before the view exists, so its first display already shows that
    // state and no change signal is needed. The raw pointer is taken before the move, which leaves
    // `fake` null.
    TrackerView& make(const std::function<void(FakeTrackerSource&)>& setUp = {}) {
        auto fake = std::make_unique<FakeTrackerSource>();
        if (setUp)
            setUp(*fake);
        source = fake.get();
        view = makeTrackerView(std::move(fake));
        view->show();
        drainEvents();
        return *view;
    }
    // Gives null when no descendant has both this object name and this type, so a renamed widget
    // turns up as a null pointer.
    template <class T = QWidget> T* child(const char* name) { return view->findChild<T*>(name); }
    // Both fields are set before the signal goes out, because the view reads them back from the
    // source when it hears of a change. `live` is passed separately and need not match the
    // entries.
    void publish(std::vector<CreatorSnapshot> creators, int live) {
        source->creators = std::move(creators);
        source->live = live;
        emit source->creatorsChanged();
        drainEvents();
    }
    // The column at its own size, as the popover shows it (sizing it is the popover's business).
    std::vector<std::string> clipped() {
        // The column has to take its new size, and pending layout events have to run, before the
        // texts are measured. Otherwise the result would describe the previous geometry.
        view->adjustSize();
        drainEvents();
        return clippedTexts(*view);
    }
    // The button is a toggle, so this expects a closed form; a second call would close it again.
    // The platform's enum value doubles as the index in the combo box, so the two orders have to
    // agree.
    void openForm(Platform platform) {
        child<QPushButton>("addToggle")->click();
        child<QComboBox>("platform")->setCurrentIndex(static_cast<int>(platform));
        drainEvents();
    }
};

// A watchlist that shows every kind of line a row has.
std::vector<CreatorSnapshot> everyKindOfRow() {
    CreatorSnapshot live =
        entry("Mossy Finds Vintage Trading Cards and Collectibles Shop", Platform::whatnot, LiveState::live);
    live.observation.title =
        "Opening deals and steals all night long, with giveaways every fifteen minutes or so";
    CreatorSnapshot profile = entry("Closet Queen", Platform::poshmark, LiveState::unsupported);
    profile.observation.message =
        "Available now. Enable live tracking in Settings. Add the creators you want; "
        "checks work through your list in the background. Whatnot support is experimental.";
    return {live, profile, entry("kickster", Platform::kick, LiveState::offline, false)};
}

// Text sizes are set in the layout's pixels, not typographic points (a third larger on a 96 dpi screen).
TEST_F(PopoverLookTest, TextSizesAreLayoutPixels) {
    // The message is set so that its label has something to show when its font is measured
    // together with the rest of the empty state.
    make([](FakeTrackerSource& s) { s.text = QStringLiteral("Couldn\u2019t save the watchlist."); });
    const std::pair<const char*, int> emptyState[] = {
        {"wordmark", 12}, {"headline", 23}, {"statusLine", 10}, {"availability", 13},
        {"message", 10},  {"toolbar", 12},  {"version", 10}};
    for (const auto& [name, pixels] : emptyState) {
        // Ends the test at a missing widget, before the next line would call font() through a null
        // pointer.
        ASSERT_NE(child(name), nullptr) << name;
        EXPECT_EQ(QFontInfo(child(name)->font()).pixelSize(), pixels) << name;
    }
    publish(everyKindOfRow(), 1);
    openForm(Platform::whatnot);
    struct Line {
        const char* name;
        // A pointer to member names which part of a row's shown texts to look at, so one loop can
        // check all five parts: `row->shown().*line.text` reads the title for the first entry, the
        // status for the second.
        CreatorRow::Text CreatorRow::Shown::*text;
        int pixels;
    };
    const Line lines[] = {{"title", &CreatorRow::Shown::title, 14},
                          {"status", &CreatorRow::Shown::status, 10},
                          {"platform", &CreatorRow::Shown::platform, 11},
                          {"detail", &CreatorRow::Shown::detail, 10},
                          {"checked", &CreatorRow::Shown::checked, 9}};
    const auto rows = view->findChild<QScrollArea*>("creatorList")->widget()->findChildren<CreatorRow*>();
    for (const Line& line : lines) {
        // Rows without this text are skipped below, so the count is what stops a line that is
        // empty in every row from passing unchecked.
        int drawn = 0; // rows that draw this line
        for (const CreatorRow* row : rows) {
            const CreatorRow::Text text = row->shown().*line.text;
            if (text.text.isEmpty())
                continue;
            ++drawn;
            EXPECT_EQ(QFontInfo(text.font).pixelSize(), line.pixels) << line.name;
        }
        EXPECT_GT(drawn, 0) << line.name;
    }
    ASSERT_NE(child("hint"), nullptr);
    EXPECT_EQ(QFontInfo(child("hint")->font()).pixelSize(), 10);
    // Unstyled controls take the body size, so captions stay smaller than the text they explain.
    EXPECT_EQ(QFontInfo(child("handle")->font()).pixelSize(), 13);
}

TEST_F(PopoverLookTest, HeaderKeepsItsHeightWhenCreatorsGoLive) {
    make();
    auto* header = child("header");
    auto* headline = child<ElidedLabel>("headline");
    const int height = header->height();
    // std::max keeps at least one entry in the list, so a count of 0 comes with one creator and
    // not with an empty list. The larger counts make the headline longer by one and two digits.
    for (int live : {0, 1, 3, 42, 120}) {
        SCOPED_TRACE(live);
        std::vector<CreatorSnapshot> creators;
        for (int i = 0; i < std::max(live, 1); ++i)
            creators.push_back(entry("C" + std::to_string(i), Platform::twitch, LiveState::live));
        publish(creators, live);
        EXPECT_EQ(header->height(), height);
        // The whole headline shows on its one line.
        EXPECT_EQ(headline->lines(headline->width()), QStringList{TrackerView::headline(live)});
    }
}

TEST_F(PopoverLookTest, PrimaryButtonsAreTheAccentWithWhiteLabelsAndGreyWhenDisabled) {
    EXPECT_GE(contrast(Qt::white, Accent::red()), 4.5);
    EXPECT_GE(contrast(Qt::white, Accent::pressed()), 4.5);
    make();
    struct Case {
        const char* name;
        bool enabled;
    };
    // `addFirst` belongs to the empty state, which the open form replaces. Hiding a widget does
    // not disable it, so the button still counts as enabled when the loop gets to it.
    std::vector<std::pair<Case, QWidget*>> buttons{{{"addFirst", true}, child("addFirst")}};
    openForm(Platform::whatnot);
    buttons.push_back({{"addToggle", true}, child("addToggle")});
    buttons.push_back({{"submit, empty handle", false}, child("submit")});
    for (auto& [c, button] : buttons) {
        SCOPED_TRACE(c.name);
        // The expected look is chosen by `enabled`, so a button in the wrong state ends the test
        // here and is not measured against the wrong limits.
        ASSERT_EQ(button->isEnabled(), c.enabled);
        const ButtonLook look = lookOf(*button);
        if (c.enabled) {
            EXPECT_LT(distance(look.fill, Accent::red()), 12) << look.fill.name().toStdString();
            EXPECT_GE(look.labelContrast, 4.5);
        } else {
            // Being far from the accent is not enough, since another strong colour would be too.
            // The low saturation, on a scale from 0 to 1, is what makes the fill a grey.
            EXPECT_GT(distance(look.fill, Accent::red()), 150) << look.fill.name().toStdString();
            EXPECT_LT(look.fill.hsvSaturationF(), 0.15) << look.fill.name().toStdString();
            EXPECT_LT(look.labelContrast, 3.0); // a greyed label, not a call to action
        }
    }
    // The same button that was grey in the loop takes the accent once the handle has text, so the
    // look follows the state and is not fixed when the form opens.
    child<QLineEdit>("handle")->setText("ada");
    EXPECT_LT(distance(lookOf(*child("submit")).fill, Accent::red()), 12);
}

TEST_F(PopoverLookTest, EveryColouredTextReadsOnItsBackground) {
    make([](FakeTrackerSource& s) {
        s.text = QStringLiteral("A live notification could not be delivered: the server went away.");
        s.loadProblem_ = QStringLiteral("Could not read saved creators. Your file was preserved. Bad JSON.");
    });
    EXPECT_EQ(unreadableColouredTexts(*view), std::vector<std::string>{}) << "messages";
    // A null problem means the saved creators were read. It is cleared before the rows are
    // published because the list stays hidden while a load problem is shown.
    source->loadProblem_ = QString();
    emit source->loadProblemChanged();
    publish(everyKindOfRow(), 1);
    openForm(Platform::twitch);
    EXPECT_EQ(unreadableColouredTexts(*view), std::vector<std::string>{}) << "rows and the form";
}

// The check above looks at the texts the rows draw, not only at labels: a live mark on a red
// background is caught.
TEST_F(PopoverLookTest, TheColourCheckSeesWhatTheRowsDraw) {
    make();
    publish(everyKindOfRow(), 1);
    QPalette red = view->palette();
    // The background is a slightly brighter version of the mark's own red, so the two are close
    // and the contrast is poor. Child widgets inherit the colour from the view unless they set
    // their own.
    red.setColor(QPalette::Window, PopoverStyle::liveRed().lighter(110));
    view->setPalette(red);
    const std::vector<std::string> found = unreadableColouredTexts(*view);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const std::string& f) {
        // rfind with position 0 tries just the start of the string, so this asks whether the entry
        // begins with the prefix.
        return f.rfind("LIVE (", 0) == 0;
    })) << ::testing::PrintToString(found);
}

TEST_F(PopoverLookTest, ToolbarButtonsCarryTheirSymbolsOnADesktopWithoutIcons) {
    TempDir empty;
    // The bare theme has to be in place before make(), so that the view looks for its icons when
    // the desktop offers none. The directory is declared first and therefore outlives the theme
    // that points to it.
    BareIconTheme bare(QString::fromStdString(empty.path().string()));
    make();
    const auto drawn = [](const QAbstractButton* button) {
        // Asks for 16 by 16 layout pixels at a device ratio of 2, that is up to 32 by 32 real
        // pixels, which gives thin strokes enough pixels to be measured.
        return button->icon().pixmap(QSize(16, 16), 2).toImage();
    };
    auto* add = child<QPushButton>("addToggle");
    const QImage plus = drawn(add);
    EXPECT_GT(coverageOf(plus, Qt::white).covered, 0.06) << "\"Add creator\" without its symbol";
    EXPECT_TRUE(coverageOf(plus, Qt::white).oneColour) << "white on the accent";
    add->click();
    const QImage check = drawn(add);
    EXPECT_GT(coverageOf(check, Qt::white).covered, 0.06) << "\"Done\" without its symbol";
    // Both images passed the coverage check, so this comparison is what shows that the click
    // swapped the symbol and not just the label.
    EXPECT_NE(plus, check);
    for (const char* name : {"refresh", "settings"}) {
        // These buttons are not on the accent, so their symbol is compared with the palette's own
        // text colour, which may differ between desktops, and not with a fixed white.
        const QColor text = child<QAbstractButton>(name)->palette().color(QPalette::ButtonText);
        EXPECT_GT(coverageOf(drawn(child<QAbstractButton>(name)), text).covered, 0.06) << name;
    }
}

TEST_F(PopoverLookTest, NoTextIsCutOff) {
    make([](FakeTrackerSource& s) {
        s.clientID = QStringLiteral("built-in");
        // Twitch is made available and given a client ID up front, as the sign-in text checked
        // further down belongs to that platform's form.
        s.available = {Platform::whatnot, Platform::twitch};
    });
    EXPECT_EQ(clipped(), std::vector<std::string>{}) << "empty watchlist";

    openForm(Platform::twitch);
    source->connection =
        QStringLiteral("Go to https://www.twitch.tv/activate and enter the code WDJB-MJHT to "
                       "connect your account; the code expires in 30 minutes.");
    emit source->connectionChanged();
    drainEvents();
    // A hidden label cannot be cut off, so without this check the next expectation could pass
    // without having looked at the sign-in text.
    ASSERT_TRUE(child("twitchConnection")->isVisible());
    EXPECT_EQ(clipped(), std::vector<std::string>{}) << "Twitch sign-in in the form";

    source->text =
        QStringLiteral("Couldn\u2019t check Closet Queen on Poshmark: the profile page didn\u2019t answer "
                       "in time. We\u2019ll try again with the next check.");
    emit source->messageChanged();
    // The form is still open here, so the last check covers the fullest column: form, sign-in
    // text, message and rows together.
    publish(everyKindOfRow(), 1);
    EXPECT_EQ(clipped(), std::vector<std::string>{}) << "rows and a message";
}

} // namespace
} // namespace skyvane::test
