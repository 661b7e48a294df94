/*
 * Checks the welcome view and the maker's credit in it. The view is built directly on a harness's
 * model and opener; its labels are then read for wording, text format and symbols, and the
 * platforms named must follow the client ID built in. The credit is tested alone, with events sent
 * to it by hand and an opener that records addresses.
 */
#include "SkyvaneApp/Views/WelcomeView.h"

#include "SkyvaneApp/Views/Accent.h"
#include "SkyvaneApp/Views/MossgateCredit.h"
#include "tests/SkyvaneApp/ViewChecks.h"
#include "tests/SkyvaneApp/Windows/WindowsHarness.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

struct AvailabilityCase {
    std::string builtInClientID;
    // Only the start of the label. It runs on into "More", so a further platform named after the
    // expected ones would fail.
    QString expected;
};

class WelcomeAvailabilityTest : public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(WelcomeAvailabilityTest, NamesThePlatformsOfTheBuild) {
    clearSettings();
    // Developer tools are off, so the client ID is the only thing that differs between the cases.
    WindowsHarness h(options(false, GetParam().builtInClientID));
    WelcomeView view(h.model(), h.opener);
    auto* label = view.findChild<QLabel*>(QStringLiteral("availability"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith(GetParam().expected)) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QStringLiteral("Your computer checks the full list")));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, WelcomeAvailabilityTest,
    ::testing::Values(AvailabilityCase{"", "No creator cap. Available now: Whatnot. More"},
                      AvailabilityCase{"abc123", "No creator cap. Available now: Whatnot and "
                                                 "Twitch. More"}));

TEST(WelcomeViewTest, ShowsItsTextsAsPlainText) {
    clearSettings();
    WindowsHarness h;
    WelcomeView view(h.model(), h.opener);
    EXPECT_EQ(view.width(), 470);
    for (const QString& text :
         {QStringLiteral("Be there when it starts."),
          QStringLiteral(
              "Catch favorite conversations, opening deals and steals, or a seller\u2019s live giveaways."),
          QStringLiteral("Keep working. A notification brings you back when a creator goes live."),
          QStringLiteral("Your list starts empty. Add only the creators you want to follow.")})
        EXPECT_TRUE(hasLabel(&view, text)) << text.toStdString();
    // Rich text is ruled out for the labels, so markup is not rendered on purpose anywhere in the
    // view.
    for (auto* label : view.findChildren<QLabel*>())
        EXPECT_NE(label->textFormat(), Qt::RichText);
    EXPECT_NE(view.findChild<MossgateCredit*>(), nullptr);
}

// Our own symbols in the accent, not whatever the icon theme has (three unrelated styles on a bare
// desktop), with pixels for a 2x screen.
TEST(WelcomeViewTest, FeatureSymbolsAreOneSetInTheAccent) {
    TempDir empty;
    // Points the icon theme at an empty directory, so no theme icon can stand in for a symbol. It
    // must be declared after the directory, to be destroyed before it.
    BareIconTheme bare(QString::fromStdString(empty.path().string()));
    WindowsHarness h;
    WelcomeView view(h.model(), h.opener);
    const auto glyphs = view.findChildren<QLabel*>(QStringLiteral("featureSymbol"));
    // Asserted because the comparisons at the end index the pictures 0 to 2.
    ASSERT_EQ(glyphs.size(), 3);
    std::vector<QImage> drawn;
    for (QLabel* glyph : glyphs) {
        const QImage image = glyph->pixmap().toImage();
        const Coverage c = coverageOf(image, Accent::red());
        EXPECT_GT(c.covered, 0.06);
        EXPECT_TRUE(c.oneColour);
        drawn.push_back(image);
    }
    // Three pictures make three pairs, and each pair is compared.
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_NE(drawn[1], drawn[2]);
    EXPECT_NE(drawn[0], drawn[2]);
}

TEST(MossgateCreditTest, IsDimUntilThePointerRestsOnItAndOpensTheMakersSite) {
    // Shared with the credit, so that the test can read what was opened after the click.
    auto opener = std::make_shared<RecordingUrlOpener>();
    MossgateCredit credit(opener);
    EXPECT_EQ(credit.text(), QStringLiteral("By Mossgate Applications"));
    EXPECT_EQ(credit.toolTip(), QStringLiteral("Visit Mossgate Applications"));
    const QColor dim = credit.textColor();
    EXPECT_FALSE(credit.hovering());

    // sendEvent delivers at once, so the hover state can be read on the next line without moving a
    // real pointer.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&credit, &enter);
    EXPECT_TRUE(credit.hovering());
    const QColor full = credit.textColor();
    // If the full colour has alpha 1.0, the dim one must have 0.55, give or take 0.01 for rounding
    // in the stored alpha.
    EXPECT_NEAR(dim.alphaF(), full.alphaF() * 0.55, 0.01);
    // rgb() leaves the alpha out, so this checks that only the opacity changes and not the hue.
    EXPECT_EQ(dim.rgb(), full.rgb());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&credit, &leave);
    EXPECT_FALSE(credit.hovering());
    EXPECT_EQ(credit.textColor(), dim);

    credit.click();
    // Exactly one address for one click; the assertion also guards the index below.
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], MossgateCredit::kSiteURL);
    EXPECT_TRUE(opener->opened[0].starts_with("https://"));
}

} // namespace
} // namespace skyvane::test
