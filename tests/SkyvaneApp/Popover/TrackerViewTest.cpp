/*
 * Checks the behaviour of TrackerView against a fake source: what it shows for each state, which
 * source calls its controls make, and how rows are kept or replaced. A test changes the fake's
 * public fields and then emits the matching signal, upon which the view reads the fields back; in
 * the other direction, clicks and menu actions end up in the fake's recorded calls. Most checks
 * follow the signal directly, so the view has to update within it, and drainEvents is needed where
 * posted events or deferred deletions matter. The last tests count list reads and compare row
 * pointers to show what a change costs.
 */
#include "SkyvaneApp/Views/TrackerView.h"

#include "SkyvaneApp/Desktop/UrlOpener.h"
#include "SkyvaneApp/Views/AddCreatorForm.h"
#include "SkyvaneApp/Views/AvatarLoader.h"
#include "SkyvaneApp/Views/CreatorRow.h"
#include "SkyvaneApp/Views/ElidedLabel.h"
#include "SkyvaneApp/Views/PopoverStyle.h"
#include "tests/SkyvaneApp/Popover/PopoverTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>

namespace skyvane::test {
namespace {

// `source` points into the fake that `view` owns. Calling make() again replaces the view and with
// it the old source, so widgets and pointers from before that call must not be used afterwards.
class TrackerViewTest : public ::testing::Test {
protected:
    FakeTrackerSource* source = nullptr;
    std::unique_ptr<TrackerView> view;

    TrackerView& make(const std::function<void(FakeTrackerSource&)>& setUp = {}) {
        auto fake = std::make_unique<FakeTrackerSource>();
        if (setUp)
            setUp(*fake);
        source = fake.get();
        view = makeTrackerView(std::move(fake));
        view->show();
        return *view;
    }
    template <class T> T* child(const char* name) { return view->findChild<T*>(name); }
    // Asks whether the widget itself was hidden, which does not depend on its parents being
    // visible. A name that is not found would be a null dereference.
    bool shown(const char* name) { return !child<QWidget>(name)->isHidden(); }
    // Unlike a user action, this goes from the source to the view: fields first, then the signal,
    // since the view reads both while handling it. No events are drained, so the update has to be
    // immediate.
    void publish(std::vector<CreatorSnapshot> creators, int live) {
        source->creators = std::move(creators);
        source->live = live;
        emit source->creatorsChanged();
    }
    // The menu is found by name under the view, so an earlier one that still exists could be
    // returned instead. That is why tests close a menu and drain the events before they open the
    // next. Null means that no menu was made.
    QMenu* openMenu(CreatorRow* row) {
        emit row->customContextMenuRequested(QPoint(4, 4));
        return view->findChild<QMenu*>("creatorMenu");
    }
    static std::vector<QString> actionTexts(const QMenu& menu) {
        std::vector<QString> texts;
        // Separators are kept as "---", so a position in this list is also the position in
        // menu.actions().
        for (QAction* a : menu.actions())
            texts.push_back(a->isSeparator() ? QStringLiteral("---") : a->text());
        return texts;
    }
};

struct HeaderCase {
    int live;
    const char* headline;
    bool red;
};

// Adds the parameter to the existing fixture, so the header cases can use the same helpers as the
// plain tests.
class TrackerViewHeader : public TrackerViewTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(TrackerViewHeader, HeadlineAndDotFollowTheLiveCount) {
    make();
    // One entry is published whatever the count. With a count of 3 the headline must still say
    // three, so it follows liveCount() and not the number of rows.
    publish({entry("Ada", Platform::twitch, LiveState::live)}, GetParam().live);
    EXPECT_EQ(child<ElidedLabel>("headline")->text(), QString::fromUtf8(GetParam().headline));
    const QColor dot = child<QFrame>("liveDot")->palette().color(QPalette::Window);
    // Comparing two truth values checks both directions: red when someone is live, and some other
    // colour when the count is 0.
    EXPECT_EQ(dot == PopoverStyle::liveRed(), GetParam().red);
}

INSTANTIATE_TEST_SUITE_P(Counts, TrackerViewHeader,
                         ::testing::Values(HeaderCase{0, "Your people. One place.", false},
                                           HeaderCase{1, "1 creator is live.", true},
                                           HeaderCase{3, "3 creators are live.", true}));

TEST_F(TrackerViewTest, StatusLineAndRefreshFollowARunningRefresh) {
    make();
    EXPECT_EQ(child<QLabel>("statusLine")->text(), "Automatic checks · about every 2 minutes");
    EXPECT_FALSE(shown("spinner"));
    // The flag has to change before the signal, because the view asks refreshing() when it is told
    // of a change. The same holds for the way back below.
    source->isRefreshing = true;
    emit source->refreshingChanged();
    EXPECT_EQ(child<QLabel>("statusLine")->text(), "Checking live status…");
    EXPECT_TRUE(shown("spinner"));
    EXPECT_FALSE(child<QToolButton>("refresh")->isEnabled());
    source->isRefreshing = false;
    emit source->refreshingChanged();
    EXPECT_EQ(child<QLabel>("statusLine")->text(), "Automatic checks · about every 2 minutes");
    EXPECT_TRUE(child<QToolButton>("refresh")->isEnabled());
}

TEST_F(TrackerViewTest, ToolbarButtonsReachTheModel) {
    make();
    auto* refresh = child<QToolButton>("refresh");
    EXPECT_EQ(refresh->toolTip(), "Check live status now");
    refresh->click();
    child<QPushButton>("settings")->click();
    EXPECT_EQ(source->refreshes, 1);
    EXPECT_EQ(source->settingsShown, 1);
}

TEST_F(TrackerViewTest, EmptyStateGivesWayToTheFormAndComesBack) {
    make();
    EXPECT_TRUE(shown("emptyState"));
    EXPECT_FALSE(view->findChild<AddCreatorForm*>()->isVisible());
    EXPECT_EQ(child<QPushButton>("addToggle")->text(), "Add creator");
    child<QPushButton>("addFirst")->click();
    EXPECT_FALSE(shown("emptyState"));
    EXPECT_TRUE(view->findChild<AddCreatorForm*>()->isVisible());
    EXPECT_EQ(child<QPushButton>("addToggle")->text(), "Done");
    child<QPushButton>("addToggle")->click();
    EXPECT_TRUE(shown("emptyState"));
    EXPECT_FALSE(view->findChild<AddCreatorForm*>()->isVisible());
}

TEST_F(TrackerViewTest, AvailabilityDependsOnTheBuiltInTwitchClient) {
    make();
    EXPECT_TRUE(child<QLabel>("availability")->text().endsWith("Available now: Whatnot."));
    // A new view is built because the ID is to be there from the start. The set of available
    // platforms is still Whatnot alone, so the longer text can come from the client ID only.
    make([](FakeTrackerSource& s) { s.clientID = "abc"; });
    EXPECT_TRUE(child<QLabel>("availability")->text().endsWith("Available now: Whatnot and Twitch."));
}

TEST_F(TrackerViewTest, ListHeightAllowsRoomPerRowUpToAFixedMaximum) {
    make();
    // From one row to two the height grows by 120. A third step of that size would give 372, which
    // is over the maximum, so three rows and seven both get 360.
    const std::vector<std::pair<int, int>> cases{{1, 132}, {2, 252}, {3, 360}, {7, 360}};
    for (auto [n, height] : cases) {
        std::vector<CreatorSnapshot> list;
        for (int i = 0; i < n; ++i)
            list.push_back(entry("C" + std::to_string(i), Platform::whatnot, LiveState::offline));
        publish(list, 0);
        EXPECT_EQ(child<QScrollArea>("creatorList")->height(), height) << n;
        EXPECT_FALSE(shown("emptyState"));
    }
}

// On a short screen the list gives up height first (down to one row's room), so the form and the
// toolbar stay within the limit; with room again it takes its own height back.
TEST_F(TrackerViewTest, ListGivesWayWhenTheColumnWouldOutgrowItsLimit) {
    make();
    // Five rows put the list at its maximum of 360, so it has height to give up when the message
    // and the form are added.
    std::vector<CreatorSnapshot> list;
    for (int i = 0; i < 5; ++i)
        list.push_back(entry("C" + std::to_string(i), Platform::whatnot, LiveState::offline));
    publish(list, 0);
    source->text = "Could not add that creator.";
    emit source->messageChanged();
    view->setAdding(true);
    auto columnHeight = [this] {
        // Wrapped text makes the height depend on the width, so the column is asked for its height
        // at its real width. The plain size hint could assume another width.
        return view->hasHeightForWidth() ? view->heightForWidth(TrackerView::kWidth)
                                         : view->sizeHint().height();
    };
    auto* area = child<QScrollArea>("creatorList");
    ASSERT_EQ(area->height(), 360);
    const int full = columnHeight();

    // The limit is 150 below what the column wants. The list is to take the whole cut, 360 - 150 =
    // 210, while the other parts keep their height.
    const int limit = full - 150;
    view->setProperty("heightLimit", limit);
    EXPECT_EQ(area->height(), 210);
    EXPECT_LE(columnHeight(), limit);

    // The list stops at one row's height, 132, so here the column is allowed to be taller than the
    // limit. An unusable list would be the alternative.
    view->setProperty("heightLimit", 100); // no room at all: one row's room stays
    EXPECT_EQ(area->height(), TrackerView::listHeight(1));

    view->setProperty("heightLimit", limit);
    // The limit is the same as when the list had 210. Without the form there is room for all 360
    // again, so the list must be sized anew when the form closes, not just when the limit changes.
    view->setAdding(false); // the form closing gives the list its room back
    EXPECT_EQ(area->height(), 360);
    EXPECT_LE(columnHeight(), limit);
}

TEST_F(TrackerViewTest, RowsFollowTheModelsOrderAndClickOpens) {
    make();
    // The names are out of alphabetical order on purpose: the view has to show the source's order
    // and must not sort by itself.
    publish({entry("Zed", Platform::twitch, LiveState::live),
             entry("Ada", Platform::whatnot, LiveState::offline),
             entry("Bo", Platform::kick, LiveState::unknown)},
            1);
    const auto list = child<QScrollArea>("creatorList")->widget()->findChildren<CreatorRow*>();
    ASSERT_EQ(list.size(), 3);
    std::vector<std::string> names;
    for (CreatorRow* r : list)
        names.push_back(r->entry().creator.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Zed", "Ada", "Bo"}));
    list[1]->click();
    EXPECT_EQ(source->opened, std::vector<std::string>{"Ada"});
}

TEST_F(TrackerViewTest, ContextMenuOffersOpenMuteAndRemove) {
    make();
    CreatorSnapshot ada = entry("Ada", Platform::twitch, LiveState::live, true);
    publish({ada}, 1);
    // The row is looked up at each use, so the test does not depend on whether publishing keeps
    // the row or makes a new one.
    auto row = [&] { return child<QScrollArea>("creatorList")->widget()->findChild<CreatorRow*>(); };
    QMenu* menu = openMenu(row());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTexts(*menu),
              (std::vector<QString>{"Open on Twitch", "Mute live alerts", "---", "Remove creator"}));
    // Position 2 is the separator, so the actions to trigger are 0, 1 and 3.
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    menu->actions()[3]->trigger();
    EXPECT_EQ(source->opened, std::vector<std::string>{"Ada"});
    EXPECT_EQ(source->toggled, std::vector<std::string>{"Ada"});
    // Removal is recorded by id while the other two actions are recorded by name, as the source's
    // remove() takes nothing but the id.
    EXPECT_EQ(source->removed, std::vector<std::string>{ada.creator.id.string()});
    menu->close();
    drainEvents();

    // The same creator with alerts off: the second action must now offer the opposite, so its text
    // is taken from the entry at the time the menu opens.
    ada.creator.notifications = false;
    publish({ada}, 0);
    menu = openMenu(row());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[1]->text(), "Enable live alerts");
    menu->close();
    drainEvents();
}

TEST_F(TrackerViewTest, AnOpenMenuSurvivesARedrawOfTheList) {
    make();
    CreatorSnapshot ada = entry("Ada", Platform::twitch, LiveState::live);
    publish({ada}, 1);
    QMenu* menu = openMenu(child<QScrollArea>("creatorList")->widget()->findChild<CreatorRow*>());
    // Changing the title makes the second publish a real change of the entry, so the view has
    // something to redraw while the menu is open.
    ada.observation.title = "New title";
    publish({ada}, 1);
    drainEvents();
    // The events have been drained, so a menu that the redraw had scheduled for deletion would be
    // gone by now. Finding the same pointer shows that it was neither deleted nor replaced, and
    // the action below shows that it still works.
    ASSERT_EQ(view->findChild<QMenu*>("creatorMenu"), menu);
    menu->actions()[1]->trigger();
    EXPECT_EQ(source->toggled, std::vector<std::string>{"Ada"});
    menu->close();
    drainEvents();
}

// The widgets Tab stops at under `root`, in order, as Qt picks them.
std::vector<QWidget*> tabStops(QWidget* root) {
    std::vector<QWidget*> stops;
    // The focus chain is a ring, so the walk ends when it comes back to `root`. It can contain
    // widgets that Tab passes over, hence the tests for descent, focus policy, visibility and
    // being enabled. Testing the TabFocus bit also accepts the wider policies that include it.
    for (QWidget* w = root->nextInFocusChain(); w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(root) &&
            w->isEnabled())
            stops.push_back(w);
    return stops;
}

TEST_F(TrackerViewTest, EveryTabStopShowsFocusAndShiftF10OpensTheFocusedRowsMenu) {
    make();
    publish(
        {entry("Ada", Platform::twitch, LiveState::live), entry("Bo", Platform::kick, LiveState::offline)},
        1);
    for (bool adding : {false, true}) {
        SCOPED_TRACE(adding ? "form open" : "list");
        view->setAdding(adding);
        const auto stops = tabStops(view.get());
        // Without a minimum, the loop below would pass if the view had no tab stops at all.
        EXPECT_GE(stops.size(), 4u);
        for (QWidget* stop : stops)
            // Controls that draw their own focus; a scroll area or a bare widget draws none.
            EXPECT_TRUE(qobject_cast<QAbstractButton*>(stop) || qobject_cast<QLineEdit*>(stop) ||
                        qobject_cast<QComboBox*>(stop))
                << stop->metaObject()->className() << " " << stop->objectName().toStdString();
    }
    view->setAdding(false);

    auto* row = child<QScrollArea>("creatorList")->widget()->findChild<CreatorRow*>();
    ASSERT_NE(row, nullptr);
    row->setFocus(Qt::TabFocusReason);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    // The event is delivered directly to the row and handled before the call returns, so neither
    // an active window nor a running event loop is needed.
    QApplication::sendEvent(row, &plain);
    // The plain key is tried first, while no menu exists yet; after Shift+F10 there would be one
    // to find in either case.
    EXPECT_EQ(view->findChild<QMenu*>("creatorMenu"), nullptr) << "F10 alone opened the menu";
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
    QApplication::sendEvent(row, &shifted);
    QMenu* menu = view->findChild<QMenu*>("creatorMenu");
    ASSERT_NE(menu, nullptr) << "Shift+F10 opened no menu";
    EXPECT_TRUE(menu->isVisible());
    // The first row is Ada on Twitch and the other one is on Kick, so this text shows that the
    // menu belongs to the focused row.
    EXPECT_EQ(menu->actions()[0]->text(), "Open on Twitch");
    menu->close();
    drainEvents();
}

TEST_F(TrackerViewTest, BannerShowsTheMessageVerbatimUntilDismissed) {
    make();
    EXPECT_FALSE(shown("banner"));
    // Contains a tag and an ampersand, so a label that interpreted markup would show something
    // other than these characters.
    source->text = "Could not add <b>x</b> & friends";
    emit source->messageChanged();
    EXPECT_TRUE(shown("banner"));
    EXPECT_EQ(child<QLabel>("message")->text(), source->text);
    EXPECT_EQ(child<QLabel>("message")->textFormat(), Qt::PlainText);
    // The click reaches the fake's dismissMessage(), which clears the text and emits
    // messageChanged. It is this signal that gives the view the reason to hide the banner.
    child<QPushButton>("dismiss")->click();
    EXPECT_EQ(source->dismissals, 1);
    EXPECT_FALSE(shown("banner"));
    source->text = "Next message";
    emit source->messageChanged();
    EXPECT_TRUE(shown("banner"));
    source->text = QStringLiteral(""); // a message without words shows no empty banner
    emit source->messageChanged();
    EXPECT_FALSE(shown("banner"));
}

TEST_F(TrackerViewTest, OpeningTheFormPutsTheFocusInTheHandleField) {
    for (const char* opener : {"addFirst", "addToggle"}) {
        SCOPED_TRACE(opener);
        // Each way of opening gets a new view, because the form is already open after the first
        // round and `addToggle` would then close it.
        make();
        child<QPushButton>(opener)->setFocus();
        child<QPushButton>(opener)->click();
        ASSERT_TRUE(view->adding());
        // focusWidget() tells which child has the view's focus even when the window is not the
        // active one, where hasFocus() on the field would be false.
        EXPECT_EQ(view->focusWidget(), view->findChild<QLineEdit*>("handle"));
    }
}

TEST_F(TrackerViewTest, SuccessfulAddClosesTheFormAndTheFormKeepsItsTextWhileClosed) {
    make();
    view->setAdding(true);
    auto* handle = view->findChild<QLineEdit*>("handle");
    handle->setText("ada");
    // Closing the form, hiding the view and showing it again are the moments at which a half-typed
    // handle could get lost.
    view->setAdding(false);
    view->hide();
    view->show();
    view->setAdding(true);
    EXPECT_EQ(handle->text(), "ada");
    view->findChild<QPushButton*>("submit")->click();
    ASSERT_EQ(source->adds.size(), 1u);
    // The fake keeps the callback instead of answering, so the test decides when the add succeeds.
    // Calling it with true stands for the source's good news and is what closes the form.
    source->adds[0].done(true);
    EXPECT_FALSE(view->adding());
    EXPECT_TRUE(shown("emptyState"));
}

TEST_F(TrackerViewTest, EveryLabelIsPlainText) {
    make();
    // Markup goes into the name, the row's message and the banner. The texts must not be empty,
    // since allLabelsPlain passes over labels without text.
    CreatorSnapshot hostile = entry("<i>x</i>", Platform::whatnot, LiveState::error);
    hostile.observation.message = "<script>alert(1)</script>";
    publish({hostile}, 0);
    source->text = "<h1>Big</h1>";
    emit source->messageChanged();
    EXPECT_TRUE(allLabelsPlain(*view));
}

TEST_F(TrackerViewTest, VersionFallsBackWhenTheApplicationHasNone) {
    // The version belongs to the whole process, so it is cleared here in case it was set before,
    // and again at the end so that later tests do not inherit it. A new view is made after each
    // change.
    QCoreApplication::setApplicationVersion(QString());
    make();
    EXPECT_EQ(child<QLabel>("version")->text(), "v0.1.1");
    QCoreApplication::setApplicationVersion("2.3.4");
    make();
    EXPECT_EQ(child<QLabel>("version")->text(), "v2.3.4");
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(TrackerViewTest, ColumnKeepsItsWidthAndFitsItsContent) {
    make();
    // Three hundred letters without a space offer no word boundary to wrap at, which is the
    // hardest case for a column of fixed width. The message, the banner and the connection text
    // get the same treatment.
    CreatorSnapshot wide = entry(std::string(300, 'W'), Platform::whatnot, LiveState::error);
    wide.observation.message = std::string(300, 'M');
    publish({wide}, 0);
    source->text = QString(300, 'X');
    emit source->messageChanged();
    source->clientID = "abc";
    source->connection = QString(300, 'C');
    emit source->connectionChanged();
    view->setAdding(true);
    EXPECT_EQ(view->width(), TrackerView::kWidth);
    EXPECT_GE(view->height(), view->minimumSizeHint().height());
    // Just the direct children are measured, because their geometry is in the view's own
    // coordinates and can be compared with kWidth. Positions of deeper widgets are relative to
    // their parents.
    for (QWidget* part : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!part->isHidden()) {
            EXPECT_LE(part->geometry().right(), TrackerView::kWidth)
                << part->metaObject()->className() << " " << part->objectName().toStdString();
            // A part may have been squeezed into the column and still need more room than it got;
            // its minimum width tells.
            EXPECT_LE(part->minimumSizeHint().width(), TrackerView::kWidth)
                << part->metaObject()->className() << " " << part->objectName().toStdString();
        }
}

// Counts the list reads, the one thing a view does for a change of the list.
class CountingSource : public FakeTrackerSource {
public:
    // Mutable because sortedCreators() is const and still has to count.
    mutable int reads = 0;
    std::vector<CreatorSnapshot> sortedCreators() const override {
        ++reads;
        return FakeTrackerSource::sortedCreators();
    }
};

// Maps names to the row objects themselves, so two equal maps mean that the same rows are still in
// place and none was made again. Rows with the same name would fall together, so the tests use
// different names.
std::map<std::string, CreatorRow*> rowsByName(TrackerView& view) {
    std::map<std::string, CreatorRow*> rows;
    for (CreatorRow* r : view.findChild<QScrollArea*>("creatorList")->widget()->findChildren<CreatorRow*>())
        rows[r->entry().creator.name] = r;
    return rows;
}

// findChildren goes through the child list, not the positions on screen, so the order read here is
// right as long as the view keeps both in step.
std::vector<std::string> shownOrder(TrackerView& view) {
    std::vector<std::string> names;
    for (CreatorRow* r : view.findChild<QScrollArea*>("creatorList")->widget()->findChildren<CreatorRow*>())
        names.push_back(r->entry().creator.name);
    return names;
}

TEST(TrackerViewRows, AHiddenViewDoesNothingForAChangeAndCatchesUpWhenShown) {
    auto owned = std::make_unique<CountingSource>();
    // The view takes ownership below, but the object itself does not move, so this reference stays
    // usable for as long as the view exists.
    CountingSource& source = *owned;
    CreatorSnapshot ada = entry("Ada", Platform::kick, LiveState::offline);
    source.creators = {ada, entry("Bo", Platform::kick, LiveState::unknown)};
    auto view = makeTrackerView(std::move(owned));
    view->show();
    const auto before = rowsByName(*view);
    ASSERT_EQ(before.size(), 2u);

    view->hide(); // the popover closes
    // Taken after hiding, so reads caused by building, showing and closing the view are left out
    // of the comparison.
    const int reads = source.reads;
    ada.observation = Observation::make(LiveState::live, fromEpochSeconds(1'800'000'060), 180);
    ada.observation.title = "Finals";
    // Ada keeps her id and has a new observation, while Bo is replaced by Cy. This gives the view
    // one row to update, one to drop and one to make when it is shown again.
    source.creators = {ada, entry("Cy", Platform::kick, LiveState::unknown)};
    source.live = 1;
    // Several signals are sent to show that they do not pile up: after three of them, showing the
    // view costs a single read.
    for (int i = 0; i < 3; ++i)
        emit source.creatorsChanged();
    drainEvents();
    EXPECT_EQ(source.reads, reads) << "the hidden view read the list";
    EXPECT_EQ(rowsByName(*view), before) << "the hidden view changed its rows";
    EXPECT_EQ(view->findChild<ElidedLabel*>("headline")->text(), "Your people. One place.");

    view->show(); // opened again: one read, and everything as the source says
    EXPECT_EQ(source.reads, reads + 1);
    EXPECT_EQ(shownOrder(*view), (std::vector<std::string>{"Ada", "Cy"}));
    // Ada's row was hidden through all of this and is still the same object, now with the new
    // title, so catching up updates rows and does not rebuild the list.
    EXPECT_EQ(rowsByName(*view).at("Ada"), before.at("Ada"));
    EXPECT_EQ(rowsByName(*view).at("Ada")->shown().detail.text, "Finals");
    EXPECT_EQ(view->findChild<ElidedLabel*>("headline")->text(), "1 creator is live.");
}

TEST(TrackerViewRows, AChangedEntryIsShownInItsOwnRowAndOthersAreLeftAlone) {
    auto owned = std::make_unique<CountingSource>();
    CountingSource& source = *owned;
    CreatorSnapshot ada = entry("Ada", Platform::kick, LiveState::offline);
    CreatorSnapshot bo = entry("Bo", Platform::twitch, LiveState::offline);
    bo.observation.message = "Connect this platform in Settings.";
    CreatorSnapshot cy = entry("Cy", Platform::kick, LiveState::unknown);
    source.creators = {ada, bo, cy};
    auto view = makeTrackerView(std::move(owned));
    view->show();
    auto rows = rowsByName(*view);
    ASSERT_EQ(rows.size(), 3u);
    const QString boDetail = QStringLiteral("Connect this platform in Settings.");
    ASSERT_EQ(rows.at("Bo")->shown().detail.text, boDetail);

    // Ada goes live with a title, alerts muted; Bo and Cy are as they were.
    ada.observation = Observation::make(LiveState::live, fromEpochSeconds(1'800'000'060), 180);
    ada.observation.title = "Finals";
    ada.creator.notifications = false;
    source.creators = {ada, bo, cy};
    source.live = 0;
    emit source.creatorsChanged();
    // Compares the row pointers with those from before the change: all three rows, including the
    // changed one, must be the same objects.
    EXPECT_EQ(rowsByName(*view), rows) << "rows were made again";
    EXPECT_EQ(shownOrder(*view), (std::vector<std::string>{"Ada", "Bo", "Cy"}));
    CreatorRow* adaRow = rows.at("Ada");
    EXPECT_EQ(adaRow->entry(), ada);
    EXPECT_EQ(adaRow->shown().status.text, "Live · muted");
    EXPECT_EQ(adaRow->shown().detail.text, "Finals");
    EXPECT_FALSE(adaRow->shown().checked.text.isEmpty());
    // Bo's row (the same object, checked above) still shows its detail.
    EXPECT_EQ(rows.at("Bo")->shown().detail.text, boDetail);

    // The kept row acts on its newest entry: open it, and its menu offers to turn alerts back on.
    adaRow->click();
    // The click goes through the row kept from the start, which shows that its connections still
    // work after an update.
    EXPECT_EQ(source.opened, std::vector<std::string>{"Ada"});
    emit adaRow->customContextMenuRequested(QPoint(4, 4));
    QMenu* menu = view->findChild<QMenu*>("creatorMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[1]->text(), "Enable live alerts");
    menu->close();

    // Back to unknown: the lines that only a checked entry has go; Cy leaves, Dee comes.
    ada.observation = Observation::make(LiveState::unknown, fromEpochSeconds(1'800'000'120), 180);
    CreatorSnapshot dee = entry("Dee", Platform::kick, LiveState::unknown);
    // One update with three kinds of change: Bo moves ahead of Ada, Cy is gone and Dee is new.
    source.creators = {bo, ada, dee};
    emit source.creatorsChanged();
    // A row dropped with deleteLater() would still be found as a child until its deletion has been
    // delivered, and would upset the order read next.
    drainEvents();
    EXPECT_EQ(shownOrder(*view), (std::vector<std::string>{"Bo", "Ada", "Dee"}));
    std::vector<std::string> tabbed; // Tab goes through the rows in the order shown
    // Starts at Bo's row and counts it too, then follows the focus chain past widgets that are not
    // rows. Three rows are shown, so stopping at three names collects each once, before the ring
    // comes round again.
    for (QWidget* w = rowsByName(*view).at("Bo"); tabbed.size() < 3; w = w->nextInFocusChain())
        if (auto* r = qobject_cast<CreatorRow*>(w))
            tabbed.push_back(r->entry().creator.name);
    EXPECT_EQ(tabbed, (std::vector<std::string>{"Bo", "Ada", "Dee"}));
    EXPECT_EQ(rowsByName(*view).at("Ada"), adaRow);
    // A null and an empty QString compare equal, so this accepts either. The title and time from
    // the live observation must not linger in the reused row.
    EXPECT_EQ(adaRow->shown().detail.text, QString());
    EXPECT_EQ(adaRow->shown().checked.text, QString());
    EXPECT_EQ(rowsByName(*view).count("Cy"), 0u);
}
} // namespace
} // namespace skyvane::test
