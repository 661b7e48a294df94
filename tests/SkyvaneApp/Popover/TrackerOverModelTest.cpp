/*
 * Runs the real TrackerView over a real model, with fake services from the harness around it, to
 * check that saved data, clicks and errors make the whole trip. A test first prepares the saved
 * file and the fakes, then harness.start() hands the model's source to the view, and clicks on
 * named widgets drive it. The model may answer later, so results are awaited with waitUntil and
 * then compared with what the widgets show, the file holds or the fake opener received.
 */
#include "SkyvaneApp/Views/AddCreatorForm.h"
#include "SkyvaneApp/Views/CreatorRow.h"
#include "SkyvaneApp/Views/ElidedLabel.h"
#include "SkyvaneApp/Views/TrackerView.h"
#include "tests/SkyvaneApp/AppModelState/AppModelHarness.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

// The popover over a real model built from fake services.
class TrackerOverModelTest : public ::testing::Test {
protected:
    // A fixture member outlives the locals of a test body, so each test's view is gone before the
    // harness it works with.
    Harness harness;

    // Collects the rows anew at each call, so conditions that wait for a change do not hold on to
    // rows that have since been deleted. A scroll area without content counts as an empty list.
    std::vector<CreatorRow*> rows(TrackerView& view) {
        QWidget* content = view.findChild<QScrollArea*>("creatorList")->widget();
        std::vector<CreatorRow*> list;
        if (content)
            for (CreatorRow* r : content->findChildren<CreatorRow*>())
                list.push_back(r);
        return list;
    }
};

TEST_F(TrackerOverModelTest, SavedCreatorsShowInTheModelsOrderAndOpenTheirProfile) {
    // Saved with Zed first and expected with Ada first, so the order shown cannot simply be the
    // order in the file.
    harness.save(
        {makeCreator(Platform::whatnot, "zed", "Zed"), makeCreator(Platform::whatnot, "ada", "Ada")});
    TrackerView view(harness.start());
    const auto list = rows(view);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->entry().creator.name, "Ada");
    EXPECT_EQ(list[1]->entry().creator.name, "Zed");
    EXPECT_EQ(list[0]->shown().status.text, "Checking status");
    EXPECT_EQ(view.findChild<ElidedLabel*>("headline")->text(), "Your people. One place.");
    list[0]->click();
    EXPECT_EQ(harness.opener->opened(), std::vector<std::string>{"https://www.whatnot.com/user/ada"});
}

// The popover's pictures go through the model's transport, as every other request of the app does.
TEST_F(TrackerOverModelTest, PicturesAreFetchedThroughTheModelsTransport) {
    Creator ada = makeCreator(Platform::whatnot, "ada", "Ada");
    ada.avatarURL = "https://images.example.com/ada.png";
    harness.save({ada});
    // A 404 is enough, because the test asks whether the request was made and not whether a
    // picture appears. The reply is registered before the model starts, so it is there for the
    // first request.
    harness.http->reply("https://images.example.com/ada.png", 404, "");
    TrackerView view(harness.start());
    view.show();
    const auto asked = [&] {
        for (const auto& request : harness.http->requests())
            if (request.url == *ada.avatarURL)
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(asked)) << "the picture was never asked of the model's transport";
}

TEST_F(TrackerOverModelTest, RemovingFromTheMenuEmptiesTheList) {
    harness.save({makeCreator(Platform::whatnot, "ada", "Ada")});
    TrackerView view(harness.start());
    view.show();
    // Emitting the signal opens the menu without a real right click. at(0) throws if there are no
    // rows, which fails the test instead of reading past the end.
    emit rows(view).at(0)->customContextMenuRequested(QPoint(2, 2));
    QMenu* menu = view.findChild<QMenu*>("creatorMenu");
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>("remove")->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return rows(view).empty(); }));
    EXPECT_FALSE(view.findChild<QWidget*>("emptyState")->isHidden());
    // The list on screen and the file are awaited separately, since the file may be written after
    // the row has gone.
    EXPECT_TRUE(waitUntil([&] { return harness.savedCreators().empty(); }));
}

TEST_F(TrackerOverModelTest, ARejectedAddShowsTheModelsMessageAndKeepsTheForm) {
    TrackerView view(harness.start());
    view.show();
    view.findChild<QPushButton*>("addFirst")->click();
    // Blanks are text as far as the button is concerned, so the form can be submitted and the
    // refusal comes from the model.
    view.findChild<QLineEdit*>("handle")->setText("   ");
    view.findChild<QPushButton*>("submit")->click();
    auto* form = view.findChild<AddCreatorForm*>();
    // Until the answer is in, the form would be open anyway. Waiting for the end of saving makes
    // the checks below speak about the rejection.
    ASSERT_TRUE(waitUntil([&] { return !form->saving(); }));
    EXPECT_TRUE(view.adding());
    EXPECT_EQ(view.findChild<QLineEdit*>("handle")->text(), "   ");
    EXPECT_FALSE(view.findChild<QWidget*>("banner")->isHidden());
    EXPECT_EQ(view.findChild<QLabel*>("message")->text(), harness.model().message());
    view.findChild<QPushButton*>("dismiss")->click();
    EXPECT_TRUE(harness.model().message().isNull());
    EXPECT_TRUE(view.findChild<QWidget*>("banner")->isHidden());
}

TEST_F(TrackerOverModelTest, AnUnreadableWatchlistKeepsItsReasonShownAndCheckAgainLoadsIt) {
    // The directory has to exist, as ofstream does not create one. "[" opens a JSON array that is
    // not closed, so it cannot be parsed, and the temporary stream closes at the end of its
    // statement, before the model starts.
    std::filesystem::create_directories(harness.dir.path());
    std::ofstream(harness.trackingFile()) << "[";
    TrackerView view(harness.start());
    view.show();
    auto* problem = view.findChild<QWidget*>("loadProblem");
    auto* reason = view.findChild<QLabel*>("loadProblemText");
    ASSERT_FALSE(problem->isHidden());
    EXPECT_EQ(reason->text(), harness.model().loadProblem());
    EXPECT_TRUE(view.findChild<QWidget*>("banner")->isHidden()); // the same text is not shown twice
    // The reason is the content: no "your list is empty" invitation beside it, nothing to add to.
    EXPECT_TRUE(view.findChild<QWidget*>("emptyState")->isHidden());
    EXPECT_TRUE(view.findChild<QWidget*>("creatorList")->isHidden());
    EXPECT_FALSE(view.findChild<QPushButton*>("addToggle")->isEnabled());
    EXPECT_TRUE(problem->autoFillBackground()); // the warning look
    // Dismissing clears the model's message but not its load problem, so the reason has to stay.
    harness.model().dismissMessage();
    EXPECT_FALSE(problem->isHidden());

    // A retry that fails again says so where the reason is.
    const QString first = reason->text();
    // The old text was copied before this click because the label is about to change. The new one
    // is expected to wrap it: "Still unreadable at", a time, a colon and the first reason.
    view.findChild<QPushButton*>("checkAgain")->click();
    ASSERT_TRUE(waitUntil([&] { return reason->text().startsWith("Still unreadable at "); }))
        << reason->text().toStdString();
    EXPECT_TRUE(reason->text().endsWith(": " + first)) << reason->text().toStdString();
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(view.findChild<QWidget*>("banner")->isHidden());

    // Replaces the broken file with a readable one. The running model does not restart; the next
    // click on the button makes it load the list.
    harness.save({makeCreator(Platform::whatnot, "ada", "Ada")});
    view.findChild<QPushButton*>("checkAgain")->click();
    ASSERT_TRUE(waitUntil([&] { return rows(view).size() == 1; }));
    EXPECT_TRUE(problem->isHidden());
    EXPECT_FALSE(view.findChild<QWidget*>("creatorList")->isHidden());
    EXPECT_TRUE(view.findChild<QPushButton*>("addToggle")->isEnabled());
    rows(view).at(0)->click();
    ASSERT_TRUE(waitUntil([&] { return !harness.opener->opened().empty(); }));
}

TEST_F(TrackerOverModelTest, ARowThatCannotOpenTheBrowserSaysSo) {
    harness.save({makeCreator(Platform::whatnot, "ada", "Ada")});
    // Set before the click, so the fake opener reports this failure and the view has to show it in
    // the banner after its own introduction.
    harness.opener->failure = "No program to open links was found.";
    TrackerView view(harness.start());
    view.show();
    rows(view).at(0)->click();
    ASSERT_TRUE(waitUntil([&] { return !view.findChild<QWidget*>("banner")->isHidden(); }));
    EXPECT_EQ(view.findChild<QLabel*>("message")->text(),
              "Could not open your browser: No program to open links was found.");
}

} // namespace
} // namespace skyvane::test
