/*
 * Shows a setup sheet whose two action buttons depend on whether the host program is installed.
 * The answer is not cached: redraw() and the handlers look it up through streamDeck(), so a host
 * installed while the sheet is open is noticed on the next activation or click. The primary action
 * opens the download page or the plugin package; the outcome of opening the package comes back
 * through a callback that sets or clears the message, and either change refits the sheet's height.
 */
#include "SkyvaneApp/Views/StreamDeckSetupView.h"

#include "SkyvaneApp/Desktop/DesktopTerms.h"
#include "SkyvaneApp/Views/ReturnActivatesButtons.h"
#include "SkyvaneApp/Views/WindowStyle.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace skyvane {

namespace {
using Text = WindowStyle::Text;
using Tone = WindowStyle::Tone;
// Shared by two cases: there is no opener to hand the package to, or the opener reports a failure.
QString refusedText() {
    return QStringLiteral("Couldn\u2019t open the installer. Open Stream Deck, then try again.");
}
} // namespace

StreamDeckSetupView::StreamDeckSetupView(const WindowServices& services, QWidget* parent)
    : QDialog(parent), m_services(services) {
    setWindowTitle(QStringLiteral("Stream Deck"));
    setFixedWidth(kWidth);
    setFont(WindowStyle::font(WindowStyle::Text::body)); // controls and unstyled text
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    auto* title = WindowStyle::label(QStringLiteral("Your creators. On your Stream Deck."), Text::title2);
    WindowStyle::setTextStyle(title, Text::title2, true);
    header->addWidget(title, 1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    // accept() ends the dialog and emits finished, on which SettingsView drops its pointer to the
    // sheet.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done, 0, Qt::AlignTop);
    column->addLayout(header);

    column->addWidget(
        WindowStyle::label(QStringLiteral("An optional companion for your computer. Your existing "
                                          "watchlist appears automatically\u2014no accounts to connect "
                                          "again."),
                           Text::body, Tone::secondary));
    column->addWidget(step(QStringLiteral("1"), QStringLiteral("Install the companion"),
                           QStringLiteral("Open the installer and confirm in Stream Deck.")));
    // Created without a text; redraw() supplies it at the end of the constructor.
    m_primary = WindowStyle::primaryButton(QString(), this);
    m_primary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_primary, &QPushButton::clicked, this, &StreamDeckSetupView::primaryAction);
    column->addWidget(m_primary, 0, Qt::AlignLeft);
    // With no host object the note is left out, and streamDeck() reports the host as not
    // installed.
    if (m_services.streamDeck) {
        // The vendor's own software has no Linux build: say which host the companion goes into.
        auto* host = WindowStyle::label(
            QStringLiteral("On Linux, Stream Deck plugins run in %1: the companion installs into it, "
                           "and \u201COpen Stream Deck\u201D starts it.")
                .arg(m_services.streamDeck->name()),
            Text::callout, Tone::secondary);
        host->setObjectName(QStringLiteral("deckHost"));
        column->addWidget(host);
    }
    column->addWidget(
        step(QStringLiteral("2"), QStringLiteral("Add a creator key"),
             QStringLiteral("In Stream Deck, find Skyvane in the actions list. Drag Creator Live Status "
                            "onto an empty key.")));
    column->addWidget(
        step(QStringLiteral("3"), QStringLiteral("Choose someone you follow"),
             QStringLiteral("Select the key, then choose a creator from your watchlist. Repeat for as "
                            "many keys as you like.")));
    column->addWidget(
        WindowStyle::label(QStringLiteral("Live keys pulse red. Other keys stay dim. Press a key to open "
                                          "the creator\u2019s stream or profile. Keep Skyvane running in "
                                          "your %1 for updates.")
                               .arg(QLatin1String(desktopTerms::kTray)),
                           Text::callout, Tone::secondary));
    // Hidden while it has no text, since a layout would otherwise reserve a line and its spacing
    // for it.
    m_messageLabel = WindowStyle::label(QString(), Text::callout, Tone::secondary);
    m_messageLabel->setObjectName(QStringLiteral("installerMessage"));
    m_messageLabel->hide();
    column->addWidget(m_messageLabel);
    m_open = new QPushButton(QStringLiteral("Open Stream Deck"), this);
    m_open->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_open, &QPushButton::clicked, this, &StreamDeckSetupView::openStreamDeck);
    column->addWidget(m_open, 0, Qt::AlignLeft);
    column->addStretch(1); // room the sheet has to spare goes below its items, not between them
    ReturnActivatesButtons::install(this);
    // Must come before fitHeight(): the primary button gets its text here, and the height is
    // measured from the finished content.
    redraw();
    fitHeight();
}

// As tall as the wrapped text needs at the sheet's width: a size of Qt's own choosing is capped
// at two thirds of the screen, which cuts lines off on a 768-pixel screen.
void StreamDeckSetupView::fitHeight() {
    // Changed texts and visibility merely mark the layout as outdated; activating it makes the
    // measurement below include them.
    layout()->activate();
    // A minimum, not a fixed height: the sheet can be taller, and lowering the minimum after a
    // message goes does not by itself shrink it.
    setMinimumHeight(layout()->totalHeightForWidth(kWidth));
}

QWidget* StreamDeckSetupView::step(const QString& number, const QString& title, const QString& detail) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* badge = WindowStyle::label(number, Text::headline, Tone::primary, false, row);
    // The 14-pixel radius in the style sheet is half of this side, which makes the badge a circle;
    // change the two together.
    badge->setFixedSize(28, 28);
    badge->setAlignment(Qt::AlignCenter);
    const QColor fill = WindowStyle::toneColor(badge->palette(), Tone::quaternary);
    // HexArgb keeps the colour's alpha; the default name format drops it, and a translucent fill
    // would turn opaque.
    badge->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: 14px; }")
                             .arg(fill.name(QColor::HexArgb)));
    layout->addWidget(badge, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(WindowStyle::label(title, Text::headline));
    lines->addWidget(WindowStyle::label(detail, Text::callout, Tone::secondary));
    lines->addStretch(1); // title and detail stay together whatever height the row is given
    layout->addLayout(lines, 1);
    return row;
}

// A missing host object and a host that is not installed give the same empty result, so callers
// have one case to test.
std::optional<QString> StreamDeckSetupView::streamDeck() const {
    return m_services.streamDeck ? m_services.streamDeck->locate() : std::nullopt;
}

// Labels follow whether the host is installed when the sheet is drawn.
void StreamDeckSetupView::redraw() {
    // One lookup decides both buttons, so the label and the enabled state agree.
    const bool found = streamDeck().has_value();
    m_primary->setText(found ? QStringLiteral("Install companion")
                             : QStringLiteral("Get Stream Deck software"));
    m_open->setEnabled(found);
}

void StreamDeckSetupView::showEvent(QShowEvent* event) {
    redraw();
    QDialog::showEvent(event);
}

void StreamDeckSetupView::changeEvent(QEvent* event) {
    // Returning from a browser or installer activates the sheet, and the host may have been
    // installed meanwhile. Losing activation is ignored.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        redraw();
    QDialog::changeEvent(event);
}

void StreamDeckSetupView::primaryAction() {
    // The branch follows this fresh lookup, not the label that was clicked: if the host was
    // installed since the last redraw, a click on "Get Stream Deck software" goes on to the
    // companion.
    const bool found = streamDeck().has_value();
    redraw();
    if (!found) {
        // The page's address comes from the host object, so both pointers are needed.
        if (m_services.opener && m_services.streamDeck)
            m_services.opener->open(m_services.streamDeck->downloadPage().toStdString());
        return;
    }
    // isFile() is false for a missing path and for a directory, so both end in the same message as
    // an empty setting.
    if (m_services.pluginPackage.isEmpty() || !QFileInfo(m_services.pluginPackage).isFile()) {
        setMessage(QStringLiteral("This build doesn\u2019t include the companion installer yet."));
        return;
    }
    // fromLocalFile() leaves a relative path relative, which another program could not resolve;
    // hence the absolute path.
    const QString url =
        QUrl::fromLocalFile(QFileInfo(m_services.pluginPackage).absoluteFilePath()).toString();
    if (!m_services.opener) {
        setMessage(refusedText());
        return;
    }
    // The desktop answers later; a success takes back an earlier failure, which no longer holds.
    QPointer<StreamDeckSetupView> self(this);
    // The sheet may be closed and deleted before the answer arrives. The captured QPointer is null
    // by then, where a plain this would dangle.
    m_services.opener->openReporting(url.toStdString(), [self](std::optional<std::string> failure) {
        if (!self)
            return;
        // The failure's own text is not shown; the sheet uses its fixed wording.
        if (!failure)
            self->clearMessage();
        else
            self->setMessage(refusedText());
    });
}

void StreamDeckSetupView::openStreamDeck() {
    // The button's state dates from the last redraw, so the host may be gone by now; the click
    // then just updates the buttons.
    const auto location = streamDeck();
    redraw();
    if (location && m_services.streamDeck)
        m_services.streamDeck->launch(*location);
}

// The stored message and the label change together, here and in setMessage(); an empty optional
// means no message.
void StreamDeckSetupView::clearMessage() {
    m_message.reset();
    m_messageLabel->clear();
    m_messageLabel->hide();
    fitHeight();
}

void StreamDeckSetupView::setMessage(const QString& text) {
    m_message = text;
    m_messageLabel->setText(text);
    // Shown before fitHeight(), because a layout leaves hidden widgets out of its height and the
    // new text would get no room.
    m_messageLabel->show();
    fitHeight();
}

} // namespace skyvane
