#include "StatusPopover.h"

#include "PopoverPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace skyvane {

StatusPopover::StatusPopover(QWidget* content) : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_content(content) {
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setAccessibleName(QStringLiteral("Skyvane"));
}

StatusPopover::~StatusPopover() { qApp->removeEventFilter(this); }

void StatusPopover::showAt(const QRect& anchor) {
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(PopoverPlacement::position(anchor, size(), screen->availableGeometry()));
    show();
    raise();
    activateWindow();
}

bool StatusPopover::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isVisible() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_closingOnKey = true;
        close();
        m_closingOnKey = false;
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// The filter sees keys before any child of the popover can take them.
void StatusPopover::showEvent(QShowEvent* event) {
    qApp->installEventFilter(this);
    QFrame::showEvent(event);
}

void StatusPopover::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
    emit hidden(!m_closingOnKey);
}

} // namespace skyvane
