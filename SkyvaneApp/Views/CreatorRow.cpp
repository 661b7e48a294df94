#include "SkyvaneApp/Views/CreatorRow.h"

#include "SkyvaneApp/Desktop/QtText.h"
#include "SkyvaneApp/Desktop/ShortTime.h"
#include "SkyvaneApp/Views/AvatarLoader.h"
#include "SkyvaneApp/Views/AvatarView.h"
#include "SkyvaneApp/Views/ElidedLabel.h"
#include "SkyvaneApp/Views/PopoverStyle.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <utility>

namespace skyvane {

namespace {

constexpr int kAvatarSize = 44;
constexpr int kSide = 18; // left and right margins
constexpr int kEnd = 12;  // top and bottom margins
constexpr int kAvatarGap = 12;
constexpr int kTextGap = 4; // between lines, and between the title and the status
constexpr int kTextLeft = kSide + kAvatarSize + kAvatarGap;
constexpr int kDetailLines = 2;

struct Texts {
    QString title, status, platform, detail, checked; // detail, checked: empty when not shown
    bool operator==(const Texts&) const = default;
};

// The stream title, else the latest explanation, shown under the platform.
bool hasDetail(const Observation& o) {
    return o.title || o.message;
}

Texts textsOf(const CreatorSnapshot& entry) {
    const Observation& o = entry.observation;
    Texts t;
    t.title = CreatorRow::titleText(entry);
    t.status = CreatorRow::statusText(entry);
    t.platform = toQString(platformName(entry.creator.platform));
    if (hasDetail(o))
        t.detail = toQString(o.title ? *o.title : *o.message);
    if (o.state == LiveState::live || o.state == LiveState::offline)
        t.checked = CreatorRow::tr("Checked %1").arg(shortLocalTime(o.checkedAt));
    return t;
}

struct Fonts {
    QFont title = PopoverStyle::font(14, QFont::DemiBold);
    QFont status = PopoverStyle::font(10, QFont::Bold);
    QFont platform = PopoverStyle::font(11, QFont::Medium);
    QFont detail = PopoverStyle::caption();
    QFont checked = PopoverStyle::font(9);
};

// The room a one-line text takes, as a label showing it would ask for.
QSize roomOf(const QFont& font, const QString& text) {
    if (text.isEmpty())
        return {};
    return QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text).size();
}

// The texts' column right of the picture: the title with the status after it, the platform, the
// detail and the checked line, one under the other. Only the detail wraps; the title and the detail
// take what room is left and cut themselves to it, the other lines are kept whole.
class Column {
public:
    Column(Texts texts, const QPaintDevice* device) : m_texts(std::move(texts)), m_device(device) {
        const QSize status = roomOf(m_fonts.status, m_texts.status);
        const QSize platform = roomOf(m_fonts.platform, m_texts.platform);
        const QSize checked = roomOf(m_fonts.checked, m_texts.checked);
        const QFontMetrics detail(m_fonts.detail);
        m_statusWidth = status.width();
        m_topHeight = std::max(QFontMetrics(m_fonts.title).height(), status.height());
        m_platformHeight = platform.height();
        m_checkedHeight = checked.height();
        m_lineSpacing = detail.lineSpacing();
        m_detailMinimum = detail.height();
        m_minimumWidth = std::max({m_statusWidth + kTextGap, platform.width(), checked.width()});
    }

    const Texts& texts() const { return m_texts; }
    const Fonts& fonts() const { return m_fonts; }
    int statusWidth() const { return m_statusWidth; }
    int topHeight() const { return m_topHeight; }
    int platformHeight() const { return m_platformHeight; }
    int checkedHeight() const { return m_checkedHeight; }
    bool hasDetail() const { return !m_texts.detail.isEmpty(); }
    bool hasChecked() const { return !m_texts.checked.isEmpty(); }

    int minimumWidth() const { return m_minimumWidth; }
    // Below its minimum the column overflows the row rather than squeezing whole lines.
    int widthIn(int rowWidth) const { return std::max(rowWidth - kTextLeft - kSide, m_minimumWidth); }
    QStringList detailLines(int width) const {
        return ElidedLabel::lines(m_texts.detail, m_fonts.detail, width, kDetailLines, m_device);
    }
    // The detail's height in `lines` (one line's room even when it has none at this width).
    int detailHeight(const QStringList& lines) const {
        return static_cast<int>(std::max<qsizetype>(lines.size(), 1)) * m_lineSpacing;
    }
    // The column's height when the detail takes `detailHeight`.
    int height(int detailHeight) const {
        int h = m_topHeight + kTextGap + m_platformHeight;
        if (hasDetail())
            h += kTextGap + detailHeight;
        if (hasChecked())
            h += kTextGap + m_checkedHeight;
        return h;
    }
    int heightIn(int rowWidth) const { return height(detailHeight(detailLines(widthIn(rowWidth)))); }
    int minimumHeight() const { return height(m_detailMinimum); }

private:
    Texts m_texts;
    Fonts m_fonts;
    const QPaintDevice* m_device;
    int m_statusWidth = 0, m_topHeight = 0, m_platformHeight = 0, m_checkedHeight = 0;
    int m_lineSpacing = 0, m_detailMinimum = 0, m_minimumWidth = 0;
};

int rowHeight(int columnHeight) {
    return 2 * kEnd + std::max(kAvatarSize, columnHeight);
}

int rowWidth(const Column& column) {
    return kTextLeft + column.minimumWidth() + kSide;
}

QSize minimumOf(const Column& column) {
    return {rowWidth(column), rowHeight(column.minimumHeight())};
}

// What the layout reads of a row; a change of texts that keeps it needs no new layout. (The
// height at the hint's width only makes a list's own hint.)
struct Sizes {
    QSize minimum;
    bool dependsOnWidth = false;
    int height = 0; // at the row's width
    bool operator==(const Sizes&) const = default;
};

Sizes sizesOf(const Column& column, int width) {
    return {minimumOf(column), column.hasDetail(), rowHeight(column.heightIn(width))};
}

QString descriptionOf(const Texts& t) {
    QStringList lines{t.status, t.platform};
    for (const QString& line : {t.detail, t.checked})
        if (!line.isEmpty())
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

void draw(QPainter& painter, const CreatorRow::Text& text, int lineHeight) {
    painter.setFont(text.font);
    painter.setPen(text.colour);
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const QRect box(text.box.x(), text.box.y() + static_cast<int>(i) * lineHeight, text.box.width(),
                        lineHeight);
        // drawText with a plain string never interprets markup.
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text.lines[i]);
    }
}

} // namespace

CreatorRow::CreatorRow(CreatorSnapshot entry, std::function<void()> open, AvatarLoader& avatars,
                       QWidget* parent)
    : QAbstractButton(parent), m_entry(std::move(entry)), m_avatars(avatars) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    showEntry(nullptr);
    connect(this, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
}

void CreatorRow::setEntry(CreatorSnapshot entry) {
    if (entry == m_entry)
        return;
    CreatorSnapshot before = std::exchange(m_entry, std::move(entry));
    showEntry(&before);
}

// Sets what differs from what is shown; a row whose size stays the same is not laid out again.
void CreatorRow::showEntry(const CreatorSnapshot* before) {
    const Texts now = textsOf(m_entry);
    const QString help = PopoverStyle::plainToolTip(helpText(m_entry));
    if (toolTip() != help)
        setToolTip(help);
    if (accessibleName() != now.title)
        setAccessibleName(now.title);
    // The lines are painted, so assistive tools read them here, the detail whole.
    const QString description = descriptionOf(now);
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
    showAvatar();
    if (!before)
        return;
    const Texts was = textsOf(*before);
    if (was == now && showsLiveColour(*before) == showsLiveColour(m_entry))
        return;
    if (sizesOf(Column(was, this), width()) != sizesOf(Column(now, this), width()))
        updateGeometry();
    update();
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
    placeAvatar();
    m_avatar->show();
}

void CreatorRow::placeAvatar() {
    m_avatar->move(kSide, kEnd + (height() - 2 * kEnd - kAvatarSize) / 2);
}

CreatorRow::Shown CreatorRow::shown() const {
    const Column column(textsOf(m_entry), this);
    const Texts& t = column.texts();
    const Fonts& f = column.fonts();
    const int width = column.widthIn(this->width());
    const QStringList detail = column.detailLines(width);
    const int detailHeight = column.detailHeight(detail);
    const int columnHeight = column.height(detailHeight);
    int y = kEnd + std::max(0, (height() - 2 * kEnd - columnHeight) / 2);

    const QColor secondary = PopoverStyle::secondary(*this);
    const int titleWidth = std::max(width - kTextGap - column.statusWidth(), 0);
    Shown s;
    s.title = {t.title, ElidedLabel::lines(t.title, f.title, titleWidth, 1), f.title,
               palette().color(QPalette::WindowText), QRect(kTextLeft, y, titleWidth, column.topHeight())};
    s.status = {t.status,
                {t.status},
                f.status,
                showsLiveColour(m_entry) ? PopoverStyle::liveRed() : secondary,
                QRect(kTextLeft + titleWidth + kTextGap, y, column.statusWidth(), column.topHeight())};
    y += column.topHeight() + kTextGap;
    s.platform = {
        t.platform, {t.platform}, f.platform, secondary, QRect(kTextLeft, y, width, column.platformHeight())};
    y += column.platformHeight() + kTextGap;
    if (column.hasDetail()) {
        s.detail = {t.detail, detail, f.detail, secondary, QRect(kTextLeft, y, width, detailHeight)};
        y += detailHeight + kTextGap;
    }
    if (column.hasChecked())
        s.checked = {t.checked,
                     {t.checked},
                     f.checked,
                     PopoverStyle::tertiary(*this),
                     QRect(kTextLeft, y, width, column.checkedHeight())};
    return s;
}

// As wide as the lines kept whole need; as tall as the row is at that width, as a layout with a
// wrapping line gives it.
QSize CreatorRow::sizeHint() const {
    const Column column(textsOf(m_entry), this);
    return {rowWidth(column), rowHeight(column.heightIn(rowWidth(column)))};
}

QSize CreatorRow::minimumSizeHint() const {
    return minimumOf(Column(textsOf(m_entry), this));
}

bool CreatorRow::hasHeightForWidth() const {
    return hasDetail(m_entry.observation);
}

int CreatorRow::heightForWidth(int width) const {
    return rowHeight(Column(textsOf(m_entry), this).heightIn(width));
}

QString CreatorRow::titleText(const CreatorSnapshot& entry) {
    return toQString(entry.observation.displayName ? *entry.observation.displayName : entry.creator.name);
}

// A live creator with notifications off reads as muted. `showsLiveColour` tests the same two
// conditions to withhold the red, so the two methods must change together.
QString CreatorRow::statusText(const CreatorSnapshot& entry) {
    if (entry.observation.state == LiveState::live && !entry.creator.notifications)
        return tr("Live · muted");
    return toQString(entry.observation.statusLabel());
}

bool CreatorRow::showsLiveColour(const CreatorSnapshot& entry) {
    return entry.observation.state == LiveState::live && entry.creator.notifications;
}

// The link is picked before its scheme is checked: an http link in the observation gives an empty
// result even when the creator's own link is https.
QString CreatorRow::avatarLink(const CreatorSnapshot& entry) {
    const auto& link = entry.observation.avatarURL ? entry.observation.avatarURL : entry.creator.avatarURL;
    if (!link)
        return {};
    const QString url = toQString(*link);
    return AvatarLoader::loadable(url) ? url : QString();
}

QString CreatorRow::helpText(const CreatorSnapshot& entry) {
    // Both values go into one arg() call, so a creator name that contains "%2" is shown as it is;
    // chained calls would replace that part with the platform.
    return tr("Open %1 on %2. Right-click for options.")
        .arg(toQString(entry.creator.name), toQString(platformName(entry.creator.platform)));
}

void CreatorRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Shown s = shown();
    for (const Text* line : {&s.title, &s.status, &s.platform, &s.checked})
        draw(painter, *line, line->box.height());
    draw(painter, s.detail, QFontMetrics(s.detail.font).lineSpacing());
    // Plain style: no bezel; only a focus frame for keyboard users.
    if (!hasFocus())
        return;
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void CreatorRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeAvatar();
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
