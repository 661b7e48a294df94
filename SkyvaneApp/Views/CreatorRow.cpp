#include "SkyvaneApp/Views/CreatorRow.h"

#include "SkyvaneApp/Desktop/QtText.h"
#include "SkyvaneApp/Desktop/ShortTime.h"
#include "SkyvaneApp/Views/AvatarLoader.h"
#include "SkyvaneApp/Views/AvatarView.h"
#include "SkyvaneApp/Views/ElidedLabel.h"
#include "SkyvaneApp/Views/PopoverStyle.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kAvatarSize = 44;

} // namespace

CreatorRow::CreatorRow(CreatorSnapshot entry, std::function<void()> open, AvatarLoader& avatars,
                       QWidget* parent)
    : QAbstractButton(parent), m_entry(std::move(entry)) {
    setToolTip(PopoverStyle::plainToolTip(helpText(m_entry)));
    setAccessibleName(titleText(m_entry));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->setSpacing(12);
    auto* avatar =
        new AvatarView(avatars, avatarLink(m_entry), toQString(m_entry.creator.name), kAvatarSize, this);
    avatar->setObjectName("avatar");
    layout->addWidget(avatar, 0, Qt::AlignVCenter);
    layout->addWidget(buildTexts(), 1, Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
}

QWidget* CreatorRow::buildTexts() {
    const Observation& o = m_entry.observation;
    auto* column = new QWidget(this);
    column->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);

    auto* top = new QHBoxLayout;
    auto* title = new ElidedLabel(titleText(m_entry), column);
    title->setObjectName("title");
    title->setFont(PopoverStyle::font(14, QFont::DemiBold));
    top->addWidget(title, 1);
    const QColor statusColour =
        showsLiveColour(m_entry) ? PopoverStyle::liveRed() : PopoverStyle::secondary(*this);
    auto* status = PopoverStyle::plainLabel(statusText(m_entry), column, PopoverStyle::font(10, QFont::Bold),
                                            statusColour);
    status->setObjectName("status");
    top->addWidget(status, 0);
    lines->addLayout(top);

    auto* platform =
        PopoverStyle::plainLabel(toQString(platformName(m_entry.creator.platform)), column,
                                 PopoverStyle::font(11, QFont::Medium), PopoverStyle::secondary(*this));
    platform->setObjectName("platform");
    lines->addWidget(platform);

    if (o.title || o.message) {
        auto* detail =
            new ElidedLabel(toQString(o.title ? *o.title : *o.message), column, 2); // two lines at most
        detail->setObjectName("detail");
        detail->setFont(PopoverStyle::caption());
        PopoverStyle::setTextColor(*detail, PopoverStyle::secondary(*this));
        lines->addWidget(detail);
    }
    if (o.state == LiveState::live || o.state == LiveState::offline) {
        auto* checked = PopoverStyle::plainLabel(tr("Checked %1").arg(shortLocalTime(o.checkedAt)), column,
                                                 PopoverStyle::font(9), PopoverStyle::tertiary(*this));
        checked->setObjectName("checked");
        lines->addWidget(checked);
    }
    return column;
}

QString CreatorRow::titleText(const CreatorSnapshot& entry) {
    return toQString(entry.observation.displayName ? *entry.observation.displayName : entry.creator.name);
}

QString CreatorRow::statusText(const CreatorSnapshot& entry) {
    if (entry.observation.state == LiveState::live && !entry.creator.notifications)
        return tr("Live · muted");
    return toQString(entry.observation.statusLabel());
}

bool CreatorRow::showsLiveColour(const CreatorSnapshot& entry) {
    return entry.observation.state == LiveState::live && entry.creator.notifications;
}

QString CreatorRow::avatarLink(const CreatorSnapshot& entry) {
    const auto& link = entry.observation.avatarURL ? entry.observation.avatarURL : entry.creator.avatarURL;
    if (!link)
        return {};
    const QString url = toQString(*link);
    return AvatarLoader::loadable(url) ? url : QString();
}

QString CreatorRow::helpText(const CreatorSnapshot& entry) {
    return tr("Open %1 on %2. Right-click for options.")
        .arg(toQString(entry.creator.name), toQString(platformName(entry.creator.platform)));
}

void CreatorRow::paintEvent(QPaintEvent*) {
    // Plain style: no bezel; only a focus frame for keyboard users.
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

// Shift+F10 asks for the row's menu as the Menu key does, at the row's centre.
void CreatorRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QPoint centre = rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre, mapToGlobal(centre), event->modifiers());
        QCoreApplication::sendEvent(this, &menu);
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace skyvane
