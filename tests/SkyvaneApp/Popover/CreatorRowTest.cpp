#include "SkyvaneApp/Views/CreatorRow.h"

#include "SkyvaneApp/Views/AvatarLoader.h"
#include "SkyvaneApp/Views/AvatarView.h"
#include "SkyvaneApp/Views/ElidedLabel.h"
#include "SkyvaneApp/Views/PopoverStyle.h"
#include "tests/SkyvaneApp/Popover/PopoverTestSupport.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <gtest/gtest.h>
#include <set>

namespace skyvane::test {
namespace {

class CreatorRowTest : public ::testing::Test {
protected:
    std::shared_ptr<FunctionTransport> http = std::make_shared<FunctionTransport>();
    AvatarLoader avatars{http, [](std::function<void()> task) { task(); }};

    std::unique_ptr<CreatorRow> row(const CreatorSnapshot& e, std::function<void()> open = {}) {
        http->answer = [](const HTTPRequest&) { return HTTPReply::make(pngBytes(60), 200, {}); };
        auto r = std::make_unique<CreatorRow>(e, std::move(open), avatars);
        r->resize(374, r->sizeHint().height());
        return r;
    }
    static QLabel* label(const CreatorRow& r, const char* name) { return r.findChild<QLabel*>(name); }
    static ElidedLabel* detail(const CreatorRow& r) { return r.findChild<ElidedLabel*>("detail"); }
};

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
    QLabel* status = label(*r, "status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QString::fromUtf8(c.label));
    EXPECT_EQ(status->palette().color(QPalette::WindowText) == PopoverStyle::liveRed(), c.red);
    QLabel* checked = label(*r, "checked");
    EXPECT_EQ(checked != nullptr, c.checkedLine);
    if (checked) {
        const QTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000).toLocalTime().time();
        EXPECT_EQ(checked->text(), "Checked " + QLocale::c().toString(at, QStringLiteral("HH:mm")));
    }
    QLocale::setDefault(before);
}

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
    EXPECT_EQ(detail(*row(both))->text(), "Opening deals");

    CreatorSnapshot onlyMessage = entry("Ada", Platform::twitch, LiveState::error);
    onlyMessage.observation.message = "Twitch is not connected.";
    EXPECT_EQ(detail(*row(onlyMessage))->text(), "Twitch is not connected.");

    EXPECT_EQ(detail(*row(entry("Ada", Platform::twitch, LiveState::offline))), nullptr);
}

TEST_F(CreatorRowTest, LongMessageIsCutAfterTwoLines) {
    CreatorSnapshot e = entry("Ada", Platform::whatnot, LiveState::error);
    e.observation.message = std::string(2000, 'w') + " words words words words words words words words words";
    auto r = row(e);
    r->show();
    ElidedLabel* cut = detail(*r);
    EXPECT_LE(cut->height(), cut->fontMetrics().lineSpacing() * 2);
    EXPECT_LT(r->sizeHint().height(), 200);
}

// What the row shows of a long explanation: two lines that fit, the second marked as cut.
TEST_F(CreatorRowTest, LongMessageEndsInAnEllipsisAndShortOnesAreWhole) {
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
        const ElidedLabel* shown = detail(*r);
        const QStringList lines = shown->lines(shown->width());
        ASSERT_EQ(lines.size(), c.lines) << lines.join('|').toStdString();
        EXPECT_EQ(lines.back().endsWith(QChar(0x2026)), c.cut) << lines.back().toStdString();
        for (const QString& line : lines)
            EXPECT_LE(shown->fontMetrics().horizontalAdvance(line), shown->width()) << line.toStdString();
        EXPECT_GE(shown->height(), shown->fontMetrics().lineSpacing() * c.lines); // every line is drawn whole
        EXPECT_EQ(shown->accessibleName(), QString::fromUtf8(c.message));         // read out whole
    }
}

TEST_F(CreatorRowTest, DisplayNameTitlesTheRowWhileInitialAndHelpKeepTheCreatorsName) {
    CreatorSnapshot e = entry("zed", Platform::twitch, LiveState::offline);
    e.observation.displayName = "Ada Live";
    auto r = row(e);
    EXPECT_EQ(r->findChild<ElidedLabel*>("title")->text(), "Ada Live");
    EXPECT_EQ(r->findChild<AvatarView*>("avatar")->initialShown(), "Z");
    EXPECT_EQ(CreatorRow::helpText(e), "Open zed on Twitch. Right-click for options.");
    EXPECT_EQ(label(*r, "platform")->text(), "Twitch");
}

TEST_F(CreatorRowTest, InitialIsOneWholeCharacter) {
    EXPECT_EQ(AvatarView::initial(QString::fromUtf8("émile")), QString::fromUtf8("É"));
    EXPECT_EQ(AvatarView::initial(QString::fromUtf8("e\u0301mile")), QString::fromUtf8("E\u0301"));
    EXPECT_EQ(AvatarView::initial(QString::fromUtf8("\U0001F600 smile")), QString::fromUtf8("\U0001F600"));
    EXPECT_EQ(AvatarView::initial(QString()), QString());
}

TEST_F(CreatorRowTest, HostileNameIsShownAsPlainText) {
    const std::string hostile = "<b>Bold</b> & <img src=x> %2";
    CreatorSnapshot e = entry(hostile, Platform::twitch, LiveState::live);
    e.observation.title = "<a href=\"https://evil.example\">click</a>";
    auto r = row(e);
    EXPECT_EQ(r->findChild<ElidedLabel*>("title")->text().toStdString(), hostile);
    EXPECT_EQ(detail(*r)->text().toStdString(), *e.observation.title);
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

struct LinkCase {
    const char* observation; // nullptr: none
    const char* creator;
    const char* chosen;
};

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
    EXPECT_TRUE(http->urls().empty());
}

TEST_F(CreatorRowTest, HttpsAvatarReplacesThePlaceholderOnceLoaded) {
    CreatorSnapshot e = entry("ada", Platform::twitch, LiveState::live);
    e.observation.avatarURL = "https://cdn.example/a.png";
    auto r = row(e);
    AvatarView* avatar = r->findChild<AvatarView*>("avatar");
    EXPECT_FALSE(avatar->showsPicture());
    drainEvents();
    EXPECT_TRUE(avatar->showsPicture());
    EXPECT_EQ(http->urls(), std::vector<std::string>{"https://cdn.example/a.png"});
}

// Rows with the same link show one picture, downloaded once and kept at the circle's size.
TEST_F(CreatorRowTest, RowsWithTheSameLinkShareOnePictureAtTheShownSize) {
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
        EXPECT_EQ(avatar->picture().size(), avatar->size() * avatar->devicePixelRatioF());
        pictures.insert(avatar->picture().cacheKey());
    }
    EXPECT_EQ(pictures.size(), 1u);
    EXPECT_EQ(http->urls(), std::vector<std::string>{"https://cdn.example/same.png"});
}

} // namespace
} // namespace skyvane::test
