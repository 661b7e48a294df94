/*
 * Drives a StatusPopover over real widgets and reads back whether it is visible, how large it is
 * and where key and mouse presses end up. Each test opens it at a made-up tray icon on the
 * screen's top edge, then lets pending events run, because layout and focus changes can wait for
 * the event loop. The hidden signal tells how it closed, and the fixture counts its flag in
 * closedFromOutside. Expected heights are worked out from the screen at hand, so no resolution is
 * assumed.
 */
#include "SkyvaneApp/Shell/StatusPopover.h"

#include "SkyvaneApp/Shell/PopoverPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace skyvane {
namespace {

// Handling one event may post another, such as a resize after a layout change, so several rounds
// are run.
void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Content whose height the test sets, with a button, a text field, a drop-down and a menu.
struct Content {
    // The children belong to widget by Qt parentage, and the popover takes widget into its own
    // tree, so nothing is deleted by hand here.
    QWidget* widget = new QWidget;
    QWidget* block = new QWidget(widget);
    QPushButton* button = new QPushButton(QStringLiteral("Press"), widget);
    QLineEdit* field = new QLineEdit(widget);
    QComboBox* dropDown = new QComboBox(widget);
    QMenu* menu = new QMenu(widget);
    int presses = 0;

    Content() {
        auto* layout = new QVBoxLayout(widget);
        widget->setFixedWidth(300);
        block->setFixedHeight(100);
        layout->addWidget(block);
        layout->addWidget(button);
        layout->addWidget(field);
        dropDown->addItems({QStringLiteral("one"), QStringLiteral("two")});
        layout->addWidget(dropDown);
        menu->addAction(QStringLiteral("Mute live alerts"));
        QObject::connect(button, &QPushButton::clicked, [this] { ++presses; });
    }
};

class StatusPopoverTest : public ::testing::Test {
protected:
    Content content;
    StatusPopover popover{content.widget};
    int closedFromOutside = 0;

    StatusPopoverTest() {
        QObject::connect(&popover, &StatusPopover::hidden,
                         [this](bool fromOutside) { closedFromOutside += fromOutside ? 1 : 0; });
    }
    // An open popup is global to the application: left behind by a failed check, it would upset
    // the next test's activePopupWidget(). This body runs before the members are destroyed, so the
    // menu still exists.
    ~StatusPopoverTest() override {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QRect anchor() const { return QRect(available().center().x(), available().top(), 24, 24); }
    void open() {
        popover.showAt(anchor());
        settle();
    }
    // Sends a bare press straight to the widget, with no release and no shortcut override before
    // it, unlike QTest::keyClick.
    static void key(QWidget* to, int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
    }
};

TEST_F(StatusPopoverTest, IsAToolWindowWithoutAPointerGrab) {
    open();
    EXPECT_TRUE(popover.isVisible());
    // A Qt::Popup window would become the active popup and grab the mouse, which the last check
    // here rules out.
    EXPECT_EQ(popover.windowType(), Qt::Tool);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(StatusPopoverTest, EscapeClosesAnOpenMenuOrDropDownFirst) {
    const std::pair<const char*, std::function<QWidget*()>> popups[] = {
        {"row menu",
         [this] {
             content.menu->popup(popover.geometry().center());
             return static_cast<QWidget*>(content.menu);
         }},
        {"drop-down",
         [this] {
             // The list opens in a container private to Qt, so the active popup is asked for
             // instead.
             content.dropDown->showPopup();
             return QApplication::activePopupWidget();
         }},
    };
    for (const auto& [name, show] : popups) {
        SCOPED_TRACE(name);
        open();
        QWidget* popup = show();
        settle();
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(QApplication::activePopupWidget(), popup);
        // To the open popup's focus widget, its shortcut override first, as Qt delivers a key.
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        settle();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(popover.isVisible()) << "the first Escape closes only the menu";
        key(content.field, Qt::Key_Escape);
        EXPECT_FALSE(popover.isVisible());
    }
}

TEST_F(StatusPopoverTest, ClosingThePopoverClosesItsMenu) {
    open();
    content.menu->popup(popover.geometry().center());
    settle();
    // A menu is a window of its own although its parent lies inside the popover, so its closing is
    // checked separately.
    ASSERT_TRUE(content.menu->isVisible());
    popover.close();
    settle();
    EXPECT_FALSE(content.menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(StatusPopoverTest, AnotherWindowTakingFocusClosesIt) {
    QWidget other;
    other.setGeometry(10, 10, 100, 100);
    open();
    popover.activateWindow();
    settle();
    // A window can lose only a focus it had; without this, the close could not be put down to the
    // other window.
    ASSERT_EQ(QGuiApplication::focusWindow(), popover.windowHandle());
    other.show();
    other.activateWindow();
    settle();
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(closedFromOutside, 1);
}

// A press counts for the window it lands in: the popover closes and the press goes on.
TEST_F(StatusPopoverTest, APressInAnotherWindowClosesItAndReachesThatWindow) {
    struct Recorder : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } other;
    other.setGeometry(10, 10, 100, 100);
    // Shown before the popover, since a window appearing later could take the focus and close it.
    // windowHandle() also needs the native window that show() creates.
    other.show();
    QRect tray(500, 0, 24, 24);
    popover.setTrayArea([&tray] { return tray; });
    open();
    ASSERT_TRUE(popover.isVisible());

    // A press on the tray icon is left to the tray's own click.
    QMouseEvent onTray(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(505, 5), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(other.windowHandle(), &onTray);
    EXPECT_TRUE(popover.isVisible());

    // This press is at (30, 30) on the screen, outside the tray area that starts at x = 500. The
    // recorder ends at 2 because the tray press was passed on as well; it just did not close the
    // popover.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(30, 30), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(other.windowHandle(), &press);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(other.presses, 2);
    EXPECT_EQ(closedFromOutside, 1);
}

TEST_F(StatusPopoverTest, ReturnClicksTheFocusedButtonOnly) {
    open();
    content.button->setFocus();
    key(content.button, Qt::Key_Return);
    EXPECT_EQ(content.presses, 1);
    // With the button disabled, Return on the content and Enter in the text field must leave the
    // count at 1 and the popover open.
    content.button->setEnabled(false);
    key(content.widget, Qt::Key_Return);
    content.field->setFocus();
    key(content.field, Qt::Key_Enter);
    EXPECT_EQ(content.presses, 1);
    EXPECT_TRUE(popover.isVisible());
}

TEST_F(StatusPopoverTest, TabStopsOnlyWhereFocusShows) {
    open();
    std::vector<QWidget*> stops;
    // The focus chain is a ring, so the walk starts after the popover and ends on coming back to
    // it. The order of the stops is checked too.
    for (QWidget* w = popover.nextInFocusChain(); w != &popover; w = w->nextInFocusChain())
        if (popover.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            stops.push_back(w);
    // The content's own controls, and not the scroll area that holds them (it draws no focus).
    EXPECT_EQ(stops, (std::vector<QWidget*>{content.button, content.field, content.dropDown}));
}

TEST_F(StatusPopoverTest, FitsTheScreenAndFollowsTheContentBothWays) {
    // Below a tray icon at the top edge: the screen's height less the icon, the gap and a margin.
    const int limit = StatusPopover::heightLimit(available(), anchor());
    EXPECT_EQ(limit, available().height() - StatusPopover::kScreenMargin - 24 - PopoverPlacement::kGap);
    // Above one at the bottom edge, the same.
    const QRect bottom(anchor().x(), available().bottom() - 23, 24, 24);
    EXPECT_EQ(StatusPopover::heightLimit(available(), bottom), limit);
    open();
    const int small = popover.height();
    EXPECT_LT(small, limit);
    EXPECT_GE(small, content.widget->sizeHint().height());
    EXPECT_GE(popover.width(), 300) << "the content keeps its fixed width";
    EXPECT_EQ(content.widget->width(), 300);

    content.block->setFixedHeight(available().height() * 2);
    settle();
    EXPECT_EQ(popover.height(), limit);
    EXPECT_TRUE(available().contains(popover.geometry())) << "inside the screen's free area";
    EXPECT_FALSE(popover.geometry().intersects(anchor())) << "the tray icon stays clickable";
    auto* scroll = popover.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the rest scrolls";

    content.block->setFixedHeight(100);
    settle();
    EXPECT_EQ(popover.height(), small) << "shrinks back with its content";
}

// Content that scrolls keeps its whole width: the scroll bar widens the popover instead of
// covering the rows' right edge.
TEST_F(StatusPopoverTest, AScrollBarWidensThePopoverAndCoversNoContent) {
    auto* scroll = popover.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The second pass that fits shows that the popover gives the bar's width back.
    for (const bool tall : {false, true, false}) {
        SCOPED_TRACE(tall ? "scrolls" : "fits");
        content.block->setFixedHeight(tall ? available().height() * 2 : 100);
        open();
        settle();
        ASSERT_EQ(scroll->verticalScrollBar()->isVisible(), tall);
        EXPECT_GE(scroll->viewport()->width(), 300) << "the rows lose their right edge";
        EXPECT_EQ(content.widget->visibleRegion().boundingRect().width(), 300);
        // A hidden scroll bar can still report a width, so it is counted only while it shows.
        const int bar = tall ? scroll->verticalScrollBar()->width() : 0;
        EXPECT_EQ(popover.width(), 300 + 2 * popover.frameWidth() + bar);
    }
}

} // namespace
} // namespace skyvane
