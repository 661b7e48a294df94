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
#include <utility>

namespace skyvane {

namespace {

constexpr int kAvatarSize = 44;

} // namespace

CreatorRow::CreatorRow(CreatorSnapshot entry, std::function<void()> open, AvatarLoader& avatars,
                       QWidget* parent)
    : QAbstractButton(parent), m_entry(std::move(entry)), m_avatars(avatars) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(18, 12, 18, 12);
    m_layout->setSpacing(12);
    showAvatar();
    m_layout->addWidget(buildTexts(), 1, Qt::AlignVCenter);
    showEntry();
    connect(this, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
}

void CreatorRow::setEntry(CreatorSnapshot entry) {
    if (entry == m_entry)
        return;
    m_entry = std::move(entry);
    showEntry();
}

QWidget* CreatorRow::buildTexts() {
    m_column = new QWidget(this);
    m_column->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_lines = new QVBoxLayout(m_column);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(4);

    auto* top = new QHBoxLayout;
    m_title = new ElidedLabel({}, m_column);
    m_title->setObjectName("title");
    m_title->setFont(PopoverStyle::font(14, QFont::DemiBold));
    top->addWidget(m_title, 1);
    m_status = PopoverStyle::plainLabel({}, m_column, PopoverStyle::font(10, QFont::Bold));
    m_status->setObjectName("status");
    top->addWidget(m_status, 0);
    m_lines->addLayout(top);

    m_platform = PopoverStyle::plainLabel({}, m_column, PopoverStyle::font(11, QFont::Medium),
                                          PopoverStyle::secondary(*this));
    m_platform->setObjectName("platform");
    m_lines->addWidget(m_platform);
    return m_column;
}

// Sets what differs from what is shown; a row whose texts stay the same is not laid out again.
void CreatorRow::showEntry() {
    const Observation& o = m_entry.observation;
    const QString help = PopoverStyle::plainToolTip(helpText(m_entry));
    if (toolTip() != help)
        setToolTip(help);
    const QString title = titleText(m_entry);
    if (accessibleName() != title)
        setAccessibleName(title);
    showAvatar();
    if (m_title->text() != title)
        m_title->setText(title);
    m_status->setText(statusText(m_entry));
    PopoverStyle::setTextColor(*m_status, showsLiveColour(m_entry) ? PopoverStyle::liveRed()
                                                                   : PopoverStyle::secondary(*this));
    m_platform->setText(toQString(platformName(m_entry.creator.platform)));

    if (o.title || o.message) {
        const QString detail = toQString(o.title ? *o.title : *o.message);
        if (!m_detail) {
            m_detail = new ElidedLabel(detail, m_column, 2); // two lines at most
            m_detail->setObjectName("detail");
            m_detail->setFont(PopoverStyle::caption());
            PopoverStyle::setTextColor(*m_detail, PopoverStyle::secondary(*this));
            m_lines->insertWidget(m_lines->indexOf(m_platform) + 1, m_detail);
        } else if (m_detail->text() != detail) {
            m_detail->setText(detail);
        }
    } else if (m_detail) {
        delete std::exchange(m_detail, nullptr);
    }
    if (o.state == LiveState::live || o.state == LiveState::offline) {
        const QString checked = tr("Checked %1").arg(shortLocalTime(o.checkedAt));
        if (!m_checked) {
            m_checked = PopoverStyle::plainLabel(checked, m_column, PopoverStyle::font(9),
                                                 PopoverStyle::tertiary(*this));
            m_checked->setObjectName("checked");
            m_lines->addWidget(m_checked);
        } else {
            m_checked->setText(checked);
        }
    } else if (m_checked) {
        delete std::exchange(m_checked, nullptr);
    }
}

// A new link or initial needs a picture of its own; the old one is dropped with its wait.
void CreatorRow::showAvatar() {
    const QString link = avatarLink(m_entry), name = toQString(m_entry.creator.name);
    if (m_avatar && link == m_avatarLink && m_avatar->initialShown() == AvatarView::initial(name))
        return;
    delete m_avatar;
    m_avatarLink = link;
    m_avatar = new AvatarView(m_avatars, link, name, kAvatarSize, this);
    m_avatar->setObjectName("avatar");
    m_layout->insertWidget(0, m_avatar, 0, Qt::AlignVCenter);
    m_avatar->show();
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
