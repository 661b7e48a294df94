/*
 * Builds the popover as one fixed-width column and keeps it in step with a TrackerSource. The
 * constructor creates the sections once; after that, the source's signals lead to the show
 * methods, which read the source afresh and update the widgets. User actions go the other way, as
 * calls on the source, and their results come back through its signals. Showing or hiding sections
 * and changing rows both end in fitList, which sets the list's height and then the window's.
 * Changes to the creators that arrive while the view is hidden are only marked, and picked up by
 * the next show event.
 */
#include "SkyvaneApp/Views/TrackerView.h"

#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Desktop/ProcessUrlOpener.h"
#include "SkyvaneApp/Views/Accent.h"
#include "SkyvaneApp/Views/AddCreatorForm.h"
#include "SkyvaneApp/Views/AppModelTrackerSource.h"
#include "SkyvaneApp/Views/AvatarLoader.h"
#include "SkyvaneApp/Views/CreatorRow.h"
#include "SkyvaneApp/Views/ElidedLabel.h"
#include "SkyvaneApp/Views/FallbackAvatar.h"
#include "SkyvaneApp/Views/MossgateCredit.h"
#include "SkyvaneApp/Views/PopoverStyle.h"
#include "SkyvaneApp/Views/RowDivider.h"
#include "SkyvaneApp/Views/Symbols.h"
#include "SkyvaneApp/Views/TrackerSource.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

namespace skyvane {

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    PopoverStyle::setTextColor(*line, PopoverStyle::tertiary(*parent));
    return line;
}

QHBoxLayout* row(QWidget* owner, int left, int top, int right, int bottom) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(left, top, right, bottom);
    return layout;
}

} // namespace

TrackerView::TrackerView(AppModel& model, QWidget* parent)
    : TrackerView(std::make_unique<AppModelTrackerSource>(model),
                  std::make_unique<AvatarLoader>(model.http()), std::make_shared<ProcessUrlOpener>(),
                  parent) {}

// `source` must not be null: the build methods and the first show calls read it. A null `avatars`
// is replaced by a default loader, because the rows take a reference to one.
TrackerView::TrackerView(std::unique_ptr<TrackerSource> source, std::unique_ptr<AvatarLoader> avatars,
                         std::shared_ptr<UrlOpener> opener, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)),
      m_avatars(avatars ? std::move(avatars) : std::make_unique<AvatarLoader>()) {
    setFixedWidth(kWidth);
    setFont(PopoverStyle::body());                         // what no style below names
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // the popover takes its size from the column
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The order of these calls is the order on screen from top to bottom. The problem, empty
    // state, list, form and banner all stay in the column for good and are only hidden or shown.
    column->addWidget(buildHeader());
    column->addWidget(buildStatusLine());
    column->addWidget(divider(this));
    column->addWidget(buildProblem());
    column->addWidget(buildEmptyState());
    column->addWidget(m_list = buildList());
    m_form = new AddCreatorForm(*m_source, this);
    column->addWidget(m_form);
    column->addWidget(buildBanner());
    column->addWidget(divider(this));
    column->addWidget(buildToolbar());
    column->addWidget(buildFooter(std::move(opener)));

    // A successful add closes the form through the same path as the toolbar's toggle.
    connect(m_form, &AddCreatorForm::added, this, [this] { setAdding(false); });
    connect(m_source.get(), &TrackerSource::creatorsChanged, this, &TrackerView::followCreators);
    connect(m_source.get(), &TrackerSource::refreshingChanged, this, &TrackerView::showRefreshing);
    connect(m_source.get(), &TrackerSource::messageChanged, this, &TrackerView::showMessage);
    connect(m_source.get(), &TrackerSource::loadProblemChanged, this, &TrackerView::showMessage);
    // The signals only report later changes, so the present state is read once by hand. This has
    // to follow the building above, since these methods write to widgets from nearly every
    // section.
    showCreators();
    showRefreshing();
    showMessage();
    showSections();
}

// Left to the QWidget destructor, the children would be deleted only after this class's members,
// the source and the loader among them, were already gone. Direct children are enough, as each
// deletes its own.
TrackerView::~TrackerView() {
    // Children first: they hold references to the source and the loader.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// 0 gives the slogan, 1 gives "1 creator is live." and 3 gives "3 creators are live."
QString TrackerView::headline(int liveCount) {
    if (liveCount == 0)
        return tr("Your people. One place.");
    return tr("%1 %2 live.").arg(liveCount).arg(liveCount == 1 ? tr("creator is") : tr("creators are"));
}

QString TrackerView::availabilityText(bool twitchBuiltIn) {
    return tr("Catch favorite conversations, opening deals and steals, and live giveaways. Add your first "
              "creator "
              "to get started. Available now: %1.")
        .arg(twitchBuiltIn ? QStringLiteral("Whatnot and Twitch") : QStringLiteral("Whatnot"));
}

// 120 points a row, plus 12 for the 6 point margins above and below the rows in showRows. One row
// gives 132, two give 252; three would give 372 and are cut to 360, from where the list scrolls.
int TrackerView::listHeight(int rows) {
    return std::min(rows * 120 + 12, 360);
}

// The literal is used only when the application has set no version of its own.
QString TrackerView::versionText() {
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("v") + (version.isEmpty() ? QStringLiteral("0.1.1") : version);
}

void TrackerView::setAdding(bool adding) {
    m_adding = adding;
    // The form is made visible before it is asked to take the focus.
    showSections();
    if (adding)
        m_form->focusHandle(); // the keyboard goes on where the form starts
}

QWidget* TrackerView::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName("header");
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // no room the column has to spare
    auto* layout = row(header, 20, 20, 20, 20);
    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    QFont wordmark = PopoverStyle::font(12, QFont::Black);
    wordmark.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    auto* brand = PopoverStyle::plainLabel(QStringLiteral("SKYVANE"), header, wordmark);
    brand->setObjectName("wordmark");
    words->addWidget(brand);
    // One line whatever the count, so the header keeps its height when someone goes live; a font too
    // wide for the column elides rather than widening it.
    m_headline = new ElidedLabel({}, header);
    m_headline->setObjectName("headline");
    m_headline->setFont(PopoverStyle::font(23, QFont::DemiBold));
    words->addWidget(m_headline);
    layout->addLayout(words, 1); // the flexible space is the headline's own: it must not wrap early
    m_dot = new QFrame(header);
    m_dot->setObjectName("liveDot");
    m_dot->setFixedSize(10, 10);
    // The dot is nothing but its background, filled from the palette's Window colour, which
    // showCreators sets; the mask below cuts the square to a circle.
    m_dot->setAutoFillBackground(true);
    m_dot->setMask(QRegion(0, 0, 10, 10, QRegion::Ellipse));
    auto* dotColumn = new QVBoxLayout;
    dotColumn->setContentsMargins(0, 6, 0, 0); // 6 points below the top edge
    dotColumn->addWidget(m_dot);
    dotColumn->addStretch(1);
    layout->addLayout(dotColumn);
    return header;
}

QWidget* TrackerView::buildStatusLine() {
    auto* line = new QWidget(this);
    auto* layout = row(line, 20, 0, 20, 12);
    layout->setSpacing(6);
    m_spinner = new QProgressBar(line);
    m_spinner->setObjectName("spinner");
    m_spinner->setRange(0, 0); // busy
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(28, 6);
    layout->addWidget(m_spinner);
    m_status = PopoverStyle::plainLabel({}, line, PopoverStyle::font(10), PopoverStyle::secondary(*this));
    m_status->setObjectName("statusLine");
    layout->addWidget(m_status);
    layout->addStretch(1);
    return line;
}

QWidget* TrackerView::buildEmptyState() {
    m_empty = new QWidget(this);
    m_empty->setObjectName("emptyState");
    auto* layout = new QVBoxLayout(m_empty);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(12);
    auto* picture = new QLabel(m_empty);
    picture->setPixmap(FallbackAvatar::picture(58));
    picture->setFixedSize(58, 58);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    auto* title =
        PopoverStyle::plainLabel(tr("Catch the moments you came for."), m_empty, PopoverStyle::headline());
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* body = PopoverStyle::plainLabel(availabilityText(!m_source->twitchClientID().isEmpty()), m_empty,
                                          PopoverStyle::body(), PopoverStyle::secondary(*this));
    body->setObjectName("availability");
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignHCenter);
    layout->addWidget(body);
    auto* add = new QPushButton(tr("Add a creator"), m_empty);
    add->setObjectName("addFirst");
    Accent::makePrimary(*add);
    connect(add, &QPushButton::clicked, this, [this] { setAdding(true); });
    layout->addWidget(add, 0, Qt::AlignHCenter);
    return m_empty;
}

QScrollArea* TrackerView::buildList() {
    auto* list = new QScrollArea(this);
    list->setObjectName("creatorList");
    list->setFrameShape(QFrame::NoFrame);
    // The rows widget follows the width of the viewport, so a row is never wider than the list and
    // no horizontal bar is needed.
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is there at any length keeps the rows from changing width when the list starts or
    // stops scrolling.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setFocusPolicy(Qt::NoFocus); // no stop of its own: Tab goes through the rows, which show focus
    return list;
}

QWidget* TrackerView::buildBanner() {
    m_banner = new QWidget(this);
    m_banner->setObjectName("banner");
    PopoverStyle::setWarningFill(*m_banner);
    auto* layout = row(m_banner, 12, 12, 12, 12);
    m_message = PopoverStyle::plainLabel({}, m_banner, PopoverStyle::caption());
    m_message->setObjectName("message");
    m_message->setWordWrap(true);
    m_message->setSizePolicy(QSizePolicy::Ignored,
                             QSizePolicy::Preferred); // long words must not widen the column
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message, 1, Qt::AlignTop);
    auto* dismiss = new QPushButton(tr("Dismiss"), m_banner);
    dismiss->setObjectName("dismiss");
    dismiss->setFont(PopoverStyle::caption());
    connect(dismiss, &QPushButton::clicked, this, [this] { m_source->dismissMessage(); });
    layout->addWidget(dismiss, 0, Qt::AlignTop);
    return m_banner;
}

QWidget* TrackerView::buildToolbar() {
    auto* bar = new QWidget(this);
    bar->setObjectName("toolbar");
    bar->setFont(PopoverStyle::font(12, QFont::Medium));
    auto* layout = row(bar, 16, 16, 16, 16);
    m_addToggle = new QPushButton(bar);
    m_addToggle->setObjectName("addToggle");
    Accent::makePrimary(*m_addToggle);
    // One button both opens and closes the form; showSections gives it the label and icon that
    // match.
    connect(m_addToggle, &QPushButton::clicked, this, [this] { setAdding(!m_adding); });
    layout->addWidget(m_addToggle);
    layout->addStretch(1);
    m_refresh = new QToolButton(bar);
    m_refresh->setObjectName("refresh");
    const QColor symbolColour = bar->palette().color(QPalette::ButtonText);
    m_refresh->setIcon(Symbols::themed("view-refresh", Symbols::Symbol::refresh, symbolColour));
    m_refresh->setText(tr("Refresh"));
    // Only the icon is drawn, so the name is set for assistive tools as well.
    m_refresh->setAccessibleName(m_refresh->text());
    m_refresh->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_refresh->setToolTip(tr("Check live status now"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_source->refresh(); });
    layout->addWidget(m_refresh);
    auto* settings = new QPushButton(
        Symbols::themed("preferences-system", Symbols::Symbol::settings, symbolColour), tr("Settings"), bar);
    settings->setObjectName("settings");
    connect(settings, &QPushButton::clicked, this, [this] { m_source->showSettings(); });
    layout->addWidget(settings);
    return bar;
}

QWidget* TrackerView::buildFooter(std::shared_ptr<UrlOpener> opener) {
    auto* footer = new QWidget(this);
    auto* layout = row(footer, 18, 0, 18, 12);
    auto* version = PopoverStyle::plainLabel(versionText(), footer, PopoverStyle::font(10),
                                             PopoverStyle::tertiary(*this));
    version->setObjectName("version");
    layout->addWidget(version);
    layout->addStretch(1);
    auto* credit = new MossgateCredit(std::move(opener), footer);
    credit->setFont(PopoverStyle::font(10));
    layout->addWidget(credit);
    return footer;
}

// A hidden view does nothing for a change; it catches up when shown.
void TrackerView::followCreators() {
    if (!isVisible()) {
        // One flag is enough for any number of missed changes, because showCreators reads the
        // whole state again rather than applying single changes.
        m_creatorsStale = true;
        return;
    }
    showCreators();
}

void TrackerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_creatorsStale)
        showCreators();
}

// Reads the live count and the list from the source and brings the headline, the dot, the rows and
// the sections up to date. Clearing the flag first marks the view as caught up.
void TrackerView::showCreators() {
    m_creatorsStale = false;
    const int live = m_source->liveCount();
    m_headline->setText(headline(live));
    QPalette p = m_dot->palette();
    QColor idle = PopoverStyle::secondary(*this);
    // Scales the colour's own alpha instead of replacing it: an alpha of 0.5 becomes 0.2, so a
    // colour that is already translucent gets fainter still.
    idle.setAlphaF(idle.alphaF() * 0.4f);
    p.setColor(QPalette::Window, live >= 1 ? PopoverStyle::liveRed() : idle);
    m_dot->setPalette(p);
    std::vector<CreatorSnapshot> entries = m_source->sortedCreators();
    // On the first call an empty list equals the empty m_shown, so the missing rows widget is
    // tested too; otherwise the list would have no content widget to begin with.
    if (!m_rowsContent || entries != m_shown) // the heartbeat republishes unchanged lists
        showRows(entries);
    // Moved only after showRows has read the entries, and before showSections, which decides from
    // m_shown whether there are any creators.
    m_shown = std::move(entries);
    showSections();
}

// Keeps the row of every creator still listed, showing its new entry in place; makes rows for
// new creators, drops those of creators gone, and restacks only when the order changed.
void TrackerView::showRows(const std::vector<CreatorSnapshot>& entries) {
    if (!m_rowsContent) {
        m_rowsContent = new QWidget;
        m_rowsContent->setObjectName("rows");
        m_rowsLayout = new QVBoxLayout(m_rowsContent);
        m_rowsLayout->setContentsMargins(0, 6, 0, 6);
        m_rowsLayout->setSpacing(0);
        // The stretch stays last, as rows are inserted in front of it. It takes up spare height,
        // so that rows keep to the top instead of spreading out.
        m_rowsLayout->addStretch(1);
        m_list->setWidget(m_rowsContent);
    }
    // Starts with all present rows, by creator id. The loop below takes out each one it uses
    // again, so what is left at the end belongs to creators no longer listed.
    std::unordered_map<Uuid, ShownRow> kept;
    for (const ShownRow& shown : m_rows)
        kept.emplace(shown.row->entry().creator.id, shown);
    std::vector<ShownRow> rows;
    rows.reserve(entries.size());
    // Stays true only if the same rows come in the same places. From A, B, C to A, C, B, the sizes
    // match and A matches, but C stands where B was, so the rows are restacked. A different count
    // settles it at once.
    bool sameOrder = entries.size() == m_rows.size();
    for (const CreatorSnapshot& entry : entries) {
        ShownRow shown{};
        if (auto it = kept.find(entry.creator.id); it != kept.end()) {
            shown = it->second;
            kept.erase(it);
            shown.row->setEntry(entry);
        } else {
            shown.row = makeRow(entry);
            // Each row has its own divider, kept, moved and dropped together with it.
            shown.divider = new RowDivider(76, PopoverStyle::tertiary(*m_rowsContent), m_rowsContent);
            sameOrder = false;
        }
        // The index is in range: sameOrder can still be true here only if both lists have the same
        // size, and `rows` holds fewer than that until the push below.
        if (sameOrder && m_rows[rows.size()].row != shown.row)
            sameOrder = false;
        rows.push_back(shown);
    }
    for (auto& [id, gone] : kept)
        for (QWidget* w : {static_cast<QWidget*>(gone.row), gone.divider}) {
            // It may be running the signal that led here; let it finish first.
            m_rowsLayout->removeWidget(w);
            w->hide();
            // Without its parent the widget also fails the parent test in the restacking below,
            // which passes over it.
            w->setParent(nullptr);
            w->deleteLater();
        }
    if (!sameOrder) {
        // Takes the surviving rows and dividers out of the layout, leaving just the stretch, so
        // that the positions below can count from 0. The widgets themselves stay alive and keep
        // their state.
        for (const ShownRow& shown : m_rows)
            if (shown.row->parent() == m_rowsContent) {
                m_rowsLayout->removeWidget(shown.row);
                m_rowsLayout->removeWidget(shown.divider);
            }
        int at = 0;
        QWidget* previous = nullptr;
        for (const ShownRow& shown : rows) {
            // Rows and dividers alternate: the first creator takes positions 0 and 1, the second 2
            // and 3, and the stretch is pushed along behind them.
            m_rowsLayout->insertWidget(at++, shown.row);
            m_rowsLayout->insertWidget(at++, shown.divider);
            // Children and Tab in the order shown, as the keyboard and assistive tools go through them.
            shown.row->raise();
            shown.divider->raise();
            if (previous)
                QWidget::setTabOrder(previous, shown.row);
            // Links each row to the one before it; the first has none, so its place in the Tab
            // order is left as it was.
            previous = shown.row;
            shown.row->show();
            shown.divider->show();
        }
    }
    m_rows = std::move(rows);
    // fitList computes the height from this count, so it is set before the call.
    m_shownRows = static_cast<int>(m_rows.size());
    fitList();
}

// Returns a row that is not yet in the layout; showRows stacks and shows it. The row is a child of
// the rows widget, which must therefore exist by now.
CreatorRow* TrackerView::makeRow(const CreatorSnapshot& entry) {
    auto* creator = new CreatorRow(entry, {}, *m_avatars, m_rowsContent);
    // The row's entry at the time of the click: rows are kept across changes.
    connect(creator, &QAbstractButton::clicked, this, [this, creator] { m_source->open(creator->entry()); });
    creator->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(creator, &QWidget::customContextMenuRequested, this,
            [this, creator](const QPoint& at) { showMenu(creator->entry(), creator->mapToGlobal(at)); });
    return creator;
}

// The actions hold copies of the entry, or just the id for removal, since the row that opened the
// menu may be gone by the time one is chosen.
void TrackerView::showMenu(const CreatorSnapshot& entry, const QPoint& globalPos) {
    // Owned by the view, not the row, so a redraw of the list does not close it.
    auto* menu = new QMenu(this);
    menu->setObjectName("creatorMenu");
    // popup returns while the menu is still open, so it cannot live on the stack; it deletes
    // itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString platform = QString::fromUtf8(platformName(entry.creator.platform).data());
    menu->addAction(tr("Open on %1").arg(platform), this, [this, entry] { m_source->open(entry); });
    menu->addAction(entry.creator.notifications ? tr("Mute live alerts") : tr("Enable live alerts"), this,
                    [this, entry] { m_source->toggleNotifications(entry); });
    menu->addSeparator();
    QAction* remove = menu->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Remove creator"),
                                      this, [this, id = entry.creator.id] { m_source->remove(id); });
    remove->setObjectName("remove");
    menu->popup(globalPos);
}

// While the saved creators cannot be read, this is the popover's content in their place: an empty
// list would tell someone with creators that they have none.
QWidget* TrackerView::buildProblem() {
    m_problem = new QWidget(this);
    m_problem->setObjectName("loadProblem");
    PopoverStyle::setWarningFill(*m_problem);
    auto* layout = new QVBoxLayout(m_problem);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    m_problemText = PopoverStyle::plainLabel({}, m_problem, PopoverStyle::body());
    m_problemText->setObjectName("loadProblemText");
    m_problemText->setWordWrap(true);
    // As in the banner, the text's own width is ignored, so a long path or word cannot push the
    // column wider.
    m_problemText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_problemText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_problemText);
    auto* retry = new QPushButton(tr("Check again"), m_problem);
    retry->setObjectName("checkAgain");
    connect(retry, &QPushButton::clicked, this, [this] { m_source->checkAgain(); });
    layout->addWidget(retry, 0, Qt::AlignLeft);
    return m_problem;
}

// Refresh is disabled while a check runs, so the button cannot ask for a second one; the spinner
// and the status text change with it.
void TrackerView::showRefreshing() {
    const bool refreshing = m_source->refreshing();
    m_spinner->setVisible(refreshing);
    m_status->setText(refreshing ? tr("Checking live status…")
                                 : tr("Automatic checks · about every 2 minutes"));
    m_refresh->setEnabled(!refreshing);
}

// Serves both messageChanged and loadProblemChanged, because the banner depends on the two texts
// together: if both say the same, only the problem section shows it.
void TrackerView::showMessage() {
    const QString message = m_source->message(), problem = m_source->loadProblem();
    m_problemText->setText(problem);
    m_message->setText(message);
    // An empty banner would say nothing; the load problem shows once, in its own place.
    m_banner->setVisible(!message.isEmpty() && message != problem);
    showSections();
}

void TrackerView::showSections() {
    // The test is for null, not empty: a null problem means that the creators were loaded.
    const bool none = m_shown.empty(), unreadable = !m_source->loadProblem().isNull();
    m_problem->setVisible(unreadable);
    // A load problem hides the empty state, the list and the form. Otherwise the list shows if
    // there are creators, and the form whenever adding is on; with no creators, the form takes the
    // place of the empty state. m_adding itself is left alone, so an open form returns once the
    // problem is gone.
    m_empty->setVisible(none && !m_adding && !unreadable);
    m_list->setVisible(!none && !unreadable);
    m_form->setVisible(m_adding && !unreadable);
    m_addToggle->setEnabled(!unreadable); // nothing can be added until the file is read
    m_addToggle->setText(m_adding ? tr("Done") : tr("Add creator"));
    m_addToggle->setIcon(m_adding
                             ? Symbols::themed("object-select", Symbols::Symbol::done, Qt::white)
                             : Symbols::themed("list-add", Symbols::Symbol::add, Qt::white)); // on the accent
    fitList();
}

void TrackerView::setHeightLimit(int limit) {
    if (limit == m_heightLimit)
        return;
    m_heightLimit = limit;
    fitList();
}

// The list's own height, less what the column would stand out beyond its limit (down to one row).
void TrackerView::fitList() {
    const int wanted = listHeight(m_shownRows);
    // Set to the full height before measuring, so that the result does not depend on how far an
    // earlier call had shrunk the list.
    m_list->setFixedHeight(wanted);
    // QWIDGETSIZE_MAX stands for no limit. isHidden, unlike isVisible, is false for a list that is
    // due to appear in a window not yet shown, so fitting works before the first show.
    if (m_heightLimit < QWIDGETSIZE_MAX && !m_list->isHidden()) {
        // Applies pending layout changes, such as the height just set or a section just hidden, so
        // that the size read next is current.
        layout()->activate();
        // Wrapped labels make the column's height depend on its width, so it is asked for at the
        // fixed width where the layout supports that.
        const int height = hasHeightForWidth() ? heightForWidth(kWidth) : sizeHint().height();
        const int over = height - m_heightLimit;
        if (over > 0)
            m_list->setFixedHeight(std::max(std::min(wanted, listHeight(1)), wanted - over));
    }
    fitContent();
}

void TrackerView::fitContent() {
    // As a window of its own, follow the column's height; inside a host, the host's layout does.
    if (isWindow())
        adjustSize();
}

} // namespace skyvane
