#include "SkyvaneApp/Shell/StatusPopover.h"

#include "SkyvaneApp/Shell/PopoverPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace skyvane {

StatusPopover::StatusPopover(QWidget* content)
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_content(content) {
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("popoverScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus); // it shows no focus, so it is no Tab stop
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll);
    layout->setSizeConstraint(QLayout::SetNoConstraint); // fit() sizes the window, both ways
    // The popover decides the content's height (fit()); a fixed vertical policy would make the
    // scroll area take the content's rough size hint for its minimum and scroll for nothing.
    content->setSizePolicy(content->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    content->installEventFilter(this);
    setAccessibleName(QStringLiteral("Skyvane"));
    setWindowTitle(QStringLiteral("Skyvane"));
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &StatusPopover::focusMoved);
}

StatusPopover::~StatusPopover() {
    qApp->removeEventFilter(this);
}

// The larger of the room above and below the anchor, so the popover never covers the tray icon.
int StatusPopover::heightLimit(const QRect& available, const QRect& anchor) {
    const QRect inner = available.adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
    const int end = inner.top() + inner.height();
    const int above = std::min(anchor.top() - PopoverPlacement::kGap, end) - inner.top();
    const int below = end - std::max(anchor.top() + anchor.height() + PopoverPlacement::kGap, inner.top());
    return std::max(1, std::max(above, below));
}

QRect StatusPopover::availableArea() const {
    QScreen* screen = QGuiApplication::screenAt(m_anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void StatusPopover::showAt(const QRect& anchor) {
    m_anchor = anchor;
    m_hadFocus = false;
    fit();
    show();
    raise();
    activateWindow();
}

// The content's own height up to the screen's limit; taller content scrolls.
void StatusPopover::fit() {
    m_fitQueued = false;
    const QRect available = availableArea();
    const int limit = available.isValid() ? heightLimit(available, m_anchor) : QWIDGETSIZE_MAX;
    const int frame = 2 * frameWidth();
    // Content that can shrink a part of itself does.
    m_content->setProperty("heightLimit", limit < QWIDGETSIZE_MAX ? limit - frame : limit);
    if (QLayout* own = m_content->layout())
        own->activate();
    QSize wanted = m_content->sizeHint()
                       .expandedTo(m_content->minimumSizeHint())
                       .expandedTo(m_content->minimumSize())
                       .boundedTo(m_content->maximumSize());
    if (m_content->hasHeightForWidth())
        wanted.setHeight(m_content->heightForWidth(wanted.width()));
    const bool scrolls = wanted.height() > limit - frame;
    const int width =
        wanted.width() + frame + (scrolls ? m_scroll->verticalScrollBar()->sizeHint().width() : 0);
    const QSize size(width, std::min(wanted.height() + frame, limit));
    setFixedSize(size);
    if (available.isValid())
        move(PopoverPlacement::position(
            m_anchor, size,
            available.adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin)));
}

bool StatusPopover::holds(const QWidget* widget) const {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

bool StatusPopover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_fitQueued) {
        m_fitQueued = true; // once the content's layout has settled
        QMetaObject::invokeMethod(this, &StatusPopover::fit, Qt::QueuedConnection);
    }
    if (!isVisible())
        return QFrame::eventFilter(watched, event);
    // Keys for its own widgets only: a menu's or drop-down's keys are theirs, and so is the Escape
    // press that follows the override which already closed a drop-down.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && keyPressed(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType())
        mousePressedIn(static_cast<QWindow*>(watched),
                       static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return QFrame::eventFilter(watched, event);
}

// True when the key was taken here.
bool StatusPopover::keyPressed(QKeyEvent* key) {
    if (QApplication::activePopupWidget())
        return false; // an open menu or drop-down takes its keys, Escape included
    QWidget* focus = QApplication::focusWidget();
    if (key->key() == Qt::Key_Escape) {
        m_closingOnKey = true;
        close();
        m_closingOnKey = false;
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && holds(focus)) {
        if (auto* button = qobject_cast<QAbstractButton*>(focus); button && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

// A press in another window of this application closes the popover and goes on to that window.
void StatusPopover::mousePressedIn(QWindow* window, const QPoint& global) {
    if (window == windowHandle() || window->type() == Qt::Popup)
        return; // its own window, or a menu (which holds the pointer while open)
    if (m_trayArea && m_trayArea().contains(global))
        return; // the tray icon's click toggles the popover itself
    close();
}

void StatusPopover::focusMoved(QWindow* now) {
    if (!isVisible())
        return;
    const QWindow* own = windowHandle();
    if (now && now == own) {
        m_hadFocus = true;
        return;
    }
    if (now && now->type() == Qt::Popup)
        return; // menus and drop-downs keep the popover open
    if (m_hadFocus)
        close(); // activation went to another application or another of our windows
}

void StatusPopover::closeOwnPopups() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!holds(popup->parentWidget()))
            break;
        popup->close();
    }
}

// The filter sees keys and presses before any child of the popover can take them.
void StatusPopover::showEvent(QShowEvent* event) {
    qApp->installEventFilter(this);
    QFrame::showEvent(event);
}

void StatusPopover::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    closeOwnPopups(); // a menu left on screen would still act on the list
    m_hadFocus = false;
    QFrame::hideEvent(event);
    emit hidden(!m_closingOnKey);
}

} // namespace skyvane
