/*
 * Checks what a CreatorRow shows, how tall it is and how it behaves in a list, mostly through
 * shown(), which reports the text, lines, box, font and colour of its parts. One test compares
 * that report with the painted pixels, which is what lets the others rely on it. The fixture's
 * row() builds a row from a snapshot with a transport that answers with a picture, and RowList
 * puts rows into a real layout where heights matter. Avatar pictures and layout requests arrive
 * through the event loop, so tests that depend on them call drainEvents() first.
 */
#include "SkyvaneApp/Views/CreatorRow.h"

#include "SkyvaneApp/Views/AvatarLoader.h"
#include "SkyvaneApp/Views/AvatarView.h"
#include "SkyvaneApp/Views/PopoverStyle.h"
#include "tests/SkyvaneApp/Popover/PopoverTestSupport.h"
#include "tests/SkyvaneApp/ViewChecks.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QRegion>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <set>

namespace skyvane::test {
namespace {

// Counts the events of one type `watched` receives while it lives.
class EventCounter : public QObject {
public:
    // The count is kept by reference and is not reset here, so the caller's variable must outlive
    // the counter and start at zero.
    EventCounter(QObject& watched, QEvent::Type type, int& count)
        : m_watched(watched), m_type(type), m_count(count) {
        watched.installEventFilter(this);
    }
    // Calls into the watched object, which therefore has to outlive the counter.
    ~EventCounter() override { m_watched.removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            ++m_count;
        // Returning false passes the event on to its receiver; returning true would swallow the
        // layout request that is being counted, and the list would not be laid out.
        return false;
    }

private:
    QObject& m_watched;
    QEvent::Type m_type;
    int& m_count;
};

class CreatorRowTest : public ::testing::Test {
protected:
    std::shared_ptr<FunctionTransport> http = std::make_shared<FunctionTransport>();
    // Downloads run inline, but a row gets its picture only once events are drained. Rows are
    // locals of the tests, so they are gone before this loader is.
    AvatarLoader avatars{http, [](std::function<void()> task) { task(); }};

    // The reply is set before the row is built, because the row asks for its avatar without
    // further prompting. Setting it here also replaces a handler that a test installed earlier.
    // The row has no parent and belongs to the caller.
    std::unique_ptr<CreatorRow> row(const CreatorSnapshot& e, std::function<void()> open = {}) {
        http->answer = [](const HTTPRequest&) { return HTTPReply::make(pngBytes(60), 200, {}); };
        auto r = std::make_unique<CreatorRow>(e, std::move(open), avatars);
        r->resize(374, r->sizeHint().height());
        return r;
    }
};

// One state of a creator and what the row makes of it: the label, whether it is drawn in the live
// red, and whether a "Checked" line appears.
struct StatusCase {
    LiveState state;
    bool notifications;
    bool noLiveShow;
    const char* label;
    bool red;
    bool checkedLine;
};

class CreatorRowStatus : public CreatorRowTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CreatorRowStatus, ShowsLabelColourAndCheckedLine) {
    const StatusCase c = GetParam();
    // The C locale's short time has seconds; the row leaves them out.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    CreatorSnapshot e = entry("Ada", Platform::twitch, c.state, c.notifications);
    if (c.noLiveShow)
        e.observation.noLiveShowDetected = true;
    auto r = row(e);
    const CreatorRow::Shown shown = r->shown();
    EXPECT_EQ(shown.status.text, QString::fromUtf8(c.label));
    // Exactly one line equal to the label means that the status was neither wrapped nor shortened
    // at this width.
    EXPECT_EQ(shown.status.lines, QStringList{QString::fromUtf8(c.label)});
    // Comparing the two booleans checks both directions: red where it is expected and not red
    // elsewhere.
    EXPECT_EQ(shown.status.colour == PopoverStyle::liveRed(), c.red);
    EXPECT_EQ(!shown.checked.text.isEmpty(), c.checkedLine);
    if (c.checkedLine) {
        // The expected time is converted to local time as well, so the test holds in any time
        // zone. In UTC this instant is 08:00, which gives "Checked 08:00".
        const QTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000).toLocalTime().time();
        EXPECT_EQ(shown.checked.text, "Checked " + QLocale::c().toString(at, QStringLiteral("HH:mm")));
    }
    // This line is reached even when a check fails, because the checks above are EXPECTs. An
    // ASSERT would return early and leave the C locale set for later tests.
    QLocale::setDefault(before);
}

// Red needs both a live state and notifications; without notifications the label says muted and
// loses the colour. The checked line appears for live and offline only, and the last case shows
// that the flag changes the offline label but keeps that line.
INSTANTIATE_TEST_SUITE_P(
    States, CreatorRowStatus,
    ::testing::Values(StatusCase{LiveState::live, true, false, "LIVE", true, true},
                      StatusCase{LiveState::live, false, false, "Live · muted", false, true},
                      StatusCase{LiveState::offline, true, false, "Offline", false, true},
                      StatusCase{LiveState::unknown, true, false, "Checking status", false, false},
                      StatusCase{LiveState::notConnected, true, false, "Connect account", false, false},
                      StatusCase{LiveState::unsupported, true, false, "Profile only", false, false},
                      StatusCase{LiveState::error, true, false, "Status unavailable", false, false},
                      StatusCase{LiveState::offline, true, true, "No live show detected", false, true}));

TEST_F(CreatorRowTest, TitleWinsOverMessageAndNeitherLeavesNoThirdLine) {
    CreatorSnapshot both = entry("Ada", Platform::twitch, LiveState::live);
    both.observation.title = "Opening deals";
    both.observation.message = "Some explanation";
    EXPECT_EQ(row(both)->shown().detail.text, "Opening deals");

    CreatorSnapshot onlyMessage = entry("Ada", Platform::twitch, LiveState::error);
    onlyMessage.observation.message = "Twitch is not connected.";
    EXPECT_EQ(row(onlyMessage)->shown().detail.text, "Twitch is not connected.");

    const CreatorRow::Shown neither = row(entry("Ada", Platform::twitch, LiveState::offline))->shown();
    EXPECT_EQ(neither.detail.text, QString());
    // No text means no lines at all, not one empty line; the height test counts on this when it
    // expects zero detail lines.
    EXPECT_TRUE(neither.detail.lines.isEmpty());
}

TEST_F(CreatorRowTest, LongMessageIsCutAfterTwoLines) {
    CreatorSnapshot e = entry("Ada", Platform::whatnot, LiveState::error);
    // The first 2000 characters offer no space to break at, so wrapping at words alone would give
    // a line far wider than the row.
    e.observation.message = std::string(2000, 'w') + " words words words words words words words words words";
    auto r = row(e);
    r->show();
    const CreatorRow::Text cut = r->shown().detail;
    EXPECT_LE(cut.lines.size(), 2);
    EXPECT_LE(cut.box.height(), QFontMetrics(cut.font).lineSpacing() * 2);
    EXPECT_LT(r->sizeHint().height(), 200);
}

// What the row shows of a long explanation: two lines that fit, the second marked as cut.
TEST_F(CreatorRowTest, LongMessageEndsInAnEllipsisAndShortOnesAreWhole) {
    // The expected number of lines at the fixture's width, and whether the last one ends in an
    // ellipsis.
    struct Case {
        const char* message;
        int lines;
        bool cut;
    };
    const Case cases[] = {
        {"Live alerts are not available yet.", 1, false},
        {"Available now. Enable live tracking in Settings. Add the creators you want; checks work through "
         "your "
         "list in the background. Whatnot support is experimental.",
         2, true},
        {"Line one\nline two\nline three\nline four", 2, false}, // the rest joins the last line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CreatorSnapshot e = entry("Ada", Platform::whatnot, LiveState::unsupported);
        e.observation.message = c.message;
        auto r = row(e);
        r->show();
        drainEvents();
        const CreatorRow::Text shown = r->shown().detail;
        const QFontMetrics metrics(shown.font);
        const QStringList& lines = shown.lines;
        ASSERT_EQ(lines.size(), c.lines) << lines.join('|').toStdString();
        // U+2026 is the single ellipsis character, not three dots. The message with four short
        // lines has none, because its last three fit together on the second line.
        EXPECT_EQ(lines.back().endsWith(QChar(0x2026)), c.cut) << lines.back().toStdString();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), shown.box.width()) << line.toStdString();
        EXPECT_GE(shown.box.height(), metrics.lineSpacing() * c.lines); // every line is drawn whole
        EXPECT_TRUE(r->rect().contains(shown.box));
        EXPECT_TRUE(r->accessibleDescription().contains(QString::fromUtf8(c.message))); // read out whole
    }
}

// Rows stacked as the popover's list stacks them, in a column `width` wide.
class RowList {
public:
    // The stretch at the end takes the spare height, so rows keep the height they ask for instead
    // of sharing out the 900.
    explicit RowList(int width) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        m_layout->addStretch(1);
        m_list.resize(width, 900);
        m_list.show();
    }
    // Takes the row over: the list widget becomes its parent and deletes it, so the returned
    // reference is good only as long as the RowList. Giving a widget a new parent hides it, hence
    // the show().
    CreatorRow& add(std::unique_ptr<CreatorRow> row) {
        row->setParent(&m_list);
        // Inserts just before the stretch. With one row present the layout counts 2 items, so the
        // new row goes to index 1.
        m_layout->insertWidget(m_layout->count() - 1, row.get());
        row->show();
        // Lays the rows out now, so that callers can read the final height without draining
        // events.
        m_layout->activate();
        return *row.release();
    }
    QWidget& widget() { return m_list; }

private:
    QWidget m_list;
    // Must stay below m_list, which it is built on and which owns it.
    QVBoxLayout* m_layout = new QVBoxLayout(&m_list);
};

// What shown() reports is what the row paints: each text inside its box in its colour, and
// nothing but the background outside the boxes and the picture.
TEST_F(CreatorRowTest, PaintsEachTextInItsBoxInItsColour) {
    CreatorSnapshot e = entry("Ada", Platform::twitch, LiveState::live);
    e.observation.title = "Opening deals on every card in the shop tonight, come and see them all";
    auto r = row(e);
    const QImage image = r->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Equal sizes let the boxes, which are in widget coordinates, be used directly as pixel
    // positions.
    ASSERT_EQ(image.size(), r->size()); // one pixel per point offscreen
    // This pixel lies within the margin around the texts and the picture, so it shows the plain
    // background.
    const QColor background = image.pixelColor(1, 1);
    // Sum of the differences in the three channels, from 0 for equal colours to 765 for black
    // against white.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const CreatorRow::Shown s = r->shown();
    // Collects the areas where something may be drawn, starting with the picture; the loop adds
    // the text boxes.
    QRegion drawnIn(r->findChild<QWidget*>("avatar")->geometry());
    for (const CreatorRow::Text* text : {&s.title, &s.status, &s.platform, &s.detail, &s.checked}) {
        SCOPED_TRACE(text->text.toStdString());
        // A live entry with a title fills all five texts, so an empty one here is an error and not
        // a case to skip.
        ASSERT_FALSE(text->text.isEmpty());
        drawnIn += text->box;
        // A dimmed colour lands on the background by its opacity.
        const double a = text->colour.alphaF();
        // White text with an alpha of 0.6 on black, for instance, lands at 0.6 in each channel.
        const QColor landed =
            QColor::fromRgbF(static_cast<float>(a * text->colour.redF() + (1 - a) * background.redF()),
                             static_cast<float>(a * text->colour.greenF() + (1 - a) * background.greenF()),
                             static_cast<float>(a * text->colour.blueF() + (1 - a) * background.blueF()));
        int inColour = 0;
        for (int y = text->box.top(); y <= text->box.bottom(); ++y)
            for (int x = text->box.left(); x <= text->box.right(); ++x)
                inColour += distance(image.pixelColor(x, y), landed) < 48;
        // Smoothed glyph edges blend with the background, so only a few pixels have to come close
        // to the full colour.
        EXPECT_GE(inColour, 5);
    }
    int stray = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            stray += !drawnIn.contains(QPoint(x, y)) && distance(image.pixelColor(x, y), background) > 12;
    EXPECT_EQ(stray, 0);
}

// The row is as tall as its lines: each drawn whole inside it, one under the other, centred, and
// the layout gives it the height it asks for at its width.
TEST_F(CreatorRowTest, HeightFollowsItsLines) {
    // The state decides whether there is a checked line, the message whether there is a detail,
    // and the width how the detail wraps.
    struct Case {
        const char* what;
        LiveState state;
        const char* message; // nullptr: none
        int width;
        int detailLines;
    };
    const char* const longMessage =
        "Available now. Enable live tracking in Settings. Add the creators you want; "
        "checks work through your list in the background.";
    const Case cases[] = {
        {"two lines beside the picture", LiveState::unknown, nullptr, 410, 0},
        {"checked line, no detail", LiveState::offline, nullptr, 410, 0},
        {"short detail", LiveState::offline, "Twitch is not connected.", 410, 1},
        {"long detail", LiveState::offline, longMessage, 410, 2},
        {"short detail, narrow", LiveState::offline, "Twitch is not connected.", 190, 2},
        {"long detail, narrow", LiveState::offline, longMessage, 190, 2},
        // Narrower than the status and the platform: the list keeps them whole.
        {"too narrow", LiveState::error, "Twitch is not connected.", 120, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreatorSnapshot e = entry("Ada", Platform::twitch, c.state);
        if (c.message)
            e.observation.message = c.message;
        RowList list(c.width);
        CreatorRow& r = list.add(row(e));
        // A column narrower than the row's minimum does not squeeze it; the row then keeps its
        // minimum width, as in the 120 case.
        EXPECT_EQ(r.width(), std::max(c.width, r.minimumSizeHint().width()));
        // Only a detail can wrap, so without one the height does not depend on the width.
        EXPECT_EQ(r.hasHeightForWidth(), c.message != nullptr);
        EXPECT_EQ(r.height(), r.heightForWidth(r.width()));
        EXPECT_EQ(clippedRowTexts(r), std::vector<std::string>{});
        const CreatorRow::Shown s = r.shown();
        ASSERT_EQ(s.detail.lines.size(), c.detailLines) << s.detail.lines.join('|').toStdString();
        // The lines below the title, from top to bottom. The status is left out because it shares
        // the title's line, which is checked separately.
        std::vector<const CreatorRow::Text*> column{&s.platform};
        if (c.message)
            column.push_back(&s.detail);
        if (!s.checked.text.isEmpty())
            column.push_back(&s.checked);
        int bottom = s.title.box.bottom();
        EXPECT_EQ(s.status.box.top(), s.title.box.top());
        EXPECT_GT(s.status.box.left(), s.title.box.right());
        for (const CreatorRow::Text* line : column) {
            // QRect::bottom() is the last row of pixels inside the box, so a line that follows
            // directly starts at bottom + 1 and passes.
            EXPECT_GT(line->box.top(), bottom) << line->text.toStdString(); // one under the other
            bottom = line->box.bottom();
        }
        for (const CreatorRow::Text* line : {&s.title, &s.status, &s.platform, &s.detail, &s.checked}) {
            if (!line->text.isEmpty()) {
                EXPECT_TRUE(r.rect().contains(line->box)) << line->text.toStdString();
            }
        }
        EXPECT_GE(s.detail.box.height(), QFontMetrics(s.detail.font).lineSpacing() * c.detailLines);
        // The margins above the first line and below the last are the same, at least the picture's.
        const int above = s.title.box.top(), below = r.height() - 1 - bottom;
        // An odd remainder cannot be halved: 41 pixels of text in a row of 68 leave 27, split into
        // 13 and 14.
        EXPECT_LE(std::abs(above - below), 1) << above << " above, " << below << " below";
        // The left side is the height of the whole text block. From 44 up the text sets the row's
        // height and the margins are exactly 12; below that the picture sets it, giving 68, and
        // the text is centred with more room around it.
        if (bottom - above + 1 >= 44) {
            EXPECT_EQ(std::min(above, below), 12) << "room left over";
        } else {
            EXPECT_EQ(r.height(), 12 + 44 + 12) << "the picture's height with its margins";
        }
    }
}

// A row taller by exactly the detail's lines, and the picture centred on it.
TEST_F(CreatorRowTest, DetailLinesAddTheirHeight) {
    CreatorSnapshot plain = entry("Ada", Platform::twitch, LiveState::offline);
    CreatorSnapshot oneLine = plain, twoLines = plain;
    oneLine.observation.message = "Short.";
    twoLines.observation.message = "Line one\nline two";
    RowList list(410);
    // Read at once as a number, before the other rows join the list.
    const int plainHeight = list.add(row(plain)).height();
    CreatorRow& one = list.add(row(oneLine));
    CreatorRow& two = list.add(row(twoLines));
    const int spacing = QFontMetrics(PopoverStyle::caption()).lineSpacing();
    // The 4 is the gap above the detail. With a line spacing of 15, one line adds 19 and two add
    // 34. This holds only while the plain row's text is already at least as tall as the picture;
    // otherwise part of the detail would fit into room that is there anyway.
    EXPECT_EQ(one.height(), plainHeight + 4 + spacing);
    EXPECT_EQ(two.height(), plainHeight + 4 + 2 * spacing);
    const QWidget* avatar = two.findChild<QWidget*>("avatar");
    // Compares the space above and below the picture, again with an inclusive bottom and one pixel
    // for an odd remainder.
    EXPECT_LE(std::abs(avatar->geometry().top() - (two.height() - 1 - avatar->geometry().bottom())), 1);
}

// A newer entry whose lines keep the row's size is only drawn again; one that changes its lines
// asks the list for a new layout and gets the height it needs.
TEST_F(CreatorRowTest, ANewEntryRelaysTheListOutOnlyWhenItsSizeChanges) {
    // A change to make to an entry that starts with a one-line detail and a checked line, and
    // whether it should reach the list as a layout request.
    struct Case {
        const char* what;
        std::function<void(CreatorSnapshot&)> change;
        bool relayout;
    };
    const Case cases[] = {
        {"new display name", [](CreatorSnapshot& e) { e.observation.displayName = "Ada Live"; }, false},
        {"new detail, same lines", [](CreatorSnapshot& e) { e.observation.message = "Back soon!"; }, false},
        {"detail gone", [](CreatorSnapshot& e) { e.observation.message.reset(); }, true},
        {"detail of two lines", [](CreatorSnapshot& e) { e.observation.message = "One\ntwo"; }, true},
        {"checked line gone",
         [](CreatorSnapshot& e) {
             // The fresh observation loses the message too, so it is set again; that leaves the
             // checked line as the only line to go.
             e.observation = Observation::make(LiveState::unknown, fromEpochSeconds(1'800'000'000), 180);
             e.observation.message = "Twitch is not connected.";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreatorSnapshot e = entry("Ada", Platform::twitch, LiveState::offline);
        e.observation.message = "Twitch is not connected.";
        RowList list(410);
        CreatorRow& r = list.add(row(e));
        // Delivers the requests caused by adding the row, so that the counter sees only those from
        // setEntry().
        drainEvents();
        int requests = 0;
        // Watches the list and not the row, because Qt sends the layout request to the parent
        // widget whose layout has to be redone.
        EventCounter counter(list.widget(), QEvent::LayoutRequest, requests);
        c.change(e);
        r.setEntry(e);
        drainEvents();
        // Only whether there was a request matters, not how many.
        EXPECT_EQ(requests > 0, c.relayout);
        EXPECT_EQ(r.entry(), e);
        EXPECT_EQ(r.shown().title.text, CreatorRow::titleText(e));
        EXPECT_EQ(r.shown().detail.text, QString::fromStdString(e.observation.message.value_or("")));
        // Holds in the cases without a new layout as well, which shows that skipping it left no
        // wrong height behind.
        EXPECT_EQ(r.height(), r.heightForWidth(r.width()));
    }
}

TEST_F(CreatorRowTest, DisplayNameTitlesTheRowWhileInitialAndHelpKeepTheCreatorsName) {
    CreatorSnapshot e = entry("zed", Platform::twitch, LiveState::offline);
    e.observation.displayName = "Ada Live";
    auto r = row(e);
    EXPECT_EQ(r->shown().title.text, "Ada Live");
    EXPECT_EQ(r->accessibleName(), "Ada Live");
    // Taken from "zed" and put in upper case; the display name would have given "A".
    EXPECT_EQ(r->findChild<AvatarView*>("avatar")->initialShown(), "Z");
    EXPECT_EQ(CreatorRow::helpText(e), "Open zed on Twitch. Right-click for options.");
    EXPECT_EQ(r->shown().platform.text, "Twitch");
}

TEST_F(CreatorRowTest, InitialIsOneWholeCharacter) {
    EXPECT_EQ(AvatarView::initial(QString::fromUtf8("émile")), QString::fromUtf8("É"));
    // An "e" with a combining accent is two code units, and the emoji below is a surrogate pair.
    // Taking the first QChar would drop the accent or leave half a character.
    EXPECT_EQ(AvatarView::initial(QString::fromUtf8("e\u0301mile")), QString::fromUtf8("E\u0301"));
    EXPECT_EQ(AvatarView::initial(QString::fromUtf8("\U0001F600 smile")), QString::fromUtf8("\U0001F600"));
    EXPECT_EQ(AvatarView::initial(QString()), QString());
}

TEST_F(CreatorRowTest, HostileNameIsShownAsPlainText) {
    // The "%2" would be replaced if the name were put into a text by one QString::arg() call and a
    // second one followed.
    const std::string hostile = "<b>Bold</b> & <img src=x> %2";
    CreatorSnapshot e = entry(hostile, Platform::twitch, LiveState::live);
    e.observation.title = "<a href=\"https://evil.example\">click</a>";
    auto r = row(e);
    EXPECT_EQ(r->shown().title.text.toStdString(), hostile);
    ASSERT_EQ(r->shown().title.lines.size(), 1);
    // Only the start is compared, because the drawn line may be shortened to fit.
    EXPECT_TRUE(r->shown().title.lines[0].startsWith("<b>Bold</b> &")); // drawn as written
    EXPECT_EQ(r->shown().detail.text.toStdString(), *e.observation.title);
    EXPECT_TRUE(allLabelsPlain(*r));
    // The tooltip is escaped markup, so the name reads literally.
    EXPECT_TRUE(r->toolTip().contains("&lt;b&gt;Bold&lt;/b&gt; &amp; &lt;img src=x&gt; %2 on Twitch"));
    EXPECT_FALSE(r->toolTip().contains("<b>"));
}

TEST_F(CreatorRowTest, ClickRunsOpen) {
    int opens = 0;
    auto r = row(entry("Ada", Platform::twitch, LiveState::live), [&] { ++opens; });
    r->click();
    EXPECT_EQ(opens, 1);
}

// The avatar links of the observation and of the creator, and the one that is used; an empty
// choice means the placeholder.
struct LinkCase {
    const char* observation; // nullptr: none
    const char* creator;
    const char* chosen;
};

// Needs neither the fixture nor a row, since avatarLink() is static and works on the snapshot
// alone.
class CreatorRowLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(CreatorRowLink, ChoosesObservationThenCreatorHttpsOnly) {
    const LinkCase c = GetParam();
    CreatorSnapshot e = entry("Ada", Platform::twitch, LiveState::live);
    if (c.observation)
        e.observation.avatarURL = c.observation;
    if (c.creator)
        e.creator.avatarURL = c.creator;
    EXPECT_EQ(CreatorRow::avatarLink(e), QString::fromUtf8(c.chosen));
}

INSTANTIATE_TEST_SUITE_P(
    Links, CreatorRowLink,
    ::testing::Values(LinkCase{"https://cdn.example/a.png", "https://cdn.example/b.png",
                               "https://cdn.example/a.png"},
                      LinkCase{nullptr, "https://cdn.example/b.png", "https://cdn.example/b.png"},
                      LinkCase{"http://cdn.example/a.png", "https://cdn.example/b.png", ""},
                      LinkCase{nullptr, "http://cdn.example/b.png", ""},
                      LinkCase{"HTTPS://cdn.example/a.png", nullptr, ""},
                      LinkCase{"file:///etc/passwd", nullptr, ""}, LinkCase{nullptr, nullptr, ""}));

TEST_F(CreatorRowTest, HttpAvatarShowsThePlaceholderWithoutDownloading) {
    CreatorSnapshot e = entry("ada", Platform::twitch, LiveState::live);
    e.creator.avatarURL = "http://cdn.example/a.png";
    auto r = row(e);
    drainEvents();
    EXPECT_FALSE(r->findChild<AvatarView*>("avatar")->showsPicture());
    EXPECT_EQ(r->findChild<AvatarView*>("avatar")->initialShown(), "A");
    // The transport would have answered with a picture, so the placeholder comes from refusing the
    // link and not from a failed download.
    EXPECT_TRUE(http->urls().empty());
}

TEST_F(CreatorRowTest, HttpsAvatarReplacesThePlaceholderOnceLoaded) {
    CreatorSnapshot e = entry("ada", Platform::twitch, LiveState::live);
    e.observation.avatarURL = "https://cdn.example/a.png";
    auto r = row(e);
    AvatarView* avatar = r->findChild<AvatarView*>("avatar");
    // The download's result is still waiting in the event loop here, so the placeholder must be
    // showing.
    EXPECT_FALSE(avatar->showsPicture());
    drainEvents();
    EXPECT_TRUE(avatar->showsPicture());
    EXPECT_EQ(http->urls(), std::vector<std::string>{"https://cdn.example/a.png"});
}

// Rows with the same link show one picture, downloaded once and kept at the circle's size.
TEST_F(CreatorRowTest, RowsWithTheSameLinkShareOnePictureAtTheShownSize) {
    // Holds all the rows at the same time, so they ask for the link before the first result has
    // been delivered.
    std::vector<std::unique_ptr<CreatorRow>> rows;
    for (const char* name : {"ada", "bea", "cy"}) {
        CreatorSnapshot e = entry(name, Platform::twitch, LiveState::live);
        e.observation.avatarURL = "https://cdn.example/same.png";
        rows.push_back(row(e));
    }
    drainEvents();
    std::set<qint64> pictures;
    for (const auto& r : rows) {
        const AvatarView* avatar = r->findChild<AvatarView*>("avatar");
        ASSERT_TRUE(avatar->showsPicture());
        EXPECT_EQ(avatar->picture().deviceIndependentSize(), QSizeF(avatar->size()));
        // At a ratio of 2 a circle of 44 needs 88 pixels, while the size without the ratio,
        // checked above, stays 44.
        EXPECT_EQ(avatar->picture().size(), avatar->size() * avatar->devicePixelRatioF());
        pictures.insert(avatar->picture().cacheKey());
    }
    // A set keeps equal keys once, so one entry means that the three rows share the same pixel
    // data.
    EXPECT_EQ(pictures.size(), 1u);
    EXPECT_EQ(http->urls(), std::vector<std::string>{"https://cdn.example/same.png"});
}

} // namespace
} // namespace skyvane::test
