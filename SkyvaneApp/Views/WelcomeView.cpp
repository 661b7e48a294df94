/*
 * Builds the first-run window as one fixed-width column and handles its single button. The
 * constructor lays out the icon, headings, three feature rows, availability sentence, button and
 * credit from top to bottom, styling text through WindowStyle. The model is read once, for the
 * Twitch client ID, while the column is built. After that it is used on the button's click, when
 * setUpAlerts() records that the welcome was completed and hands over to the settings window.
 */
#include "SkyvaneApp/Views/WelcomeView.h"

#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Views/Accent.h"
#include "SkyvaneApp/Views/MossgateCredit.h"
#include "SkyvaneApp/Views/Symbols.h"
#include "SkyvaneApp/Views/WindowStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace skyvane {

namespace {

using Text = WindowStyle::Text;
using Tone = WindowStyle::Tone;

// One set of our own, in the accent: a theme's icons would mix styles on one window.
QIcon symbol(Symbols::Symbol which) {
    return Symbols::icon(which, Accent::red());
}

} // namespace

// Depends on its argument alone, so the wording can be checked without a window or a model. With
// true, the sentence reads "Available now: Whatnot and Twitch."; with false, it names Whatnot
// only.
QString WelcomeView::availabilityText(bool twitchAvailable) {
    const QString platforms =
        twitchAvailable ? QStringLiteral("Whatnot and Twitch") : QStringLiteral("Whatnot");
    return QStringLiteral(
               "No creator cap. Available now: %1. More platforms are planned. Your computer checks the "
               "full list a few profiles at a time, then checks again after about two minutes. Larger "
               "lists take longer. Experimental support; alerts may be delayed or missed.")
        .arg(platforms);
}

WelcomeView::WelcomeView(AppModel& model, std::shared_ptr<UrlOpener> opener, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setFixedWidth(kWidth);
    // Children inherit this font for whatever they do not set themselves; the labels made by
    // WindowStyle::label() carry their own.
    setFont(WindowStyle::font(WindowStyle::Text::body)); // controls and unstyled text
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(64, 64);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    column->addWidget(icon);

    // The label has no parent yet; adding it to the column, which is already installed on this
    // widget, gives it one. The same holds for the other labels made without a parent.
    auto* title = WindowStyle::label(QStringLiteral("Be there when it starts."), Text::largeTitle);
    // label() has no bold parameter, so the style is applied a second time with bold set.
    WindowStyle::setTextStyle(title, Text::largeTitle, true);
    column->addWidget(title);
    column->addWidget(WindowStyle::label(
        QStringLiteral("Your favorite creators, one quiet place on your computer."), Text::title3));
    column->addWidget(feature(symbol(Symbols::Symbol::alerts),
                              QStringLiteral("Catch favorite conversations, opening deals and steals, or a "
                                             "seller\u2019s live giveaways.")));
    column->addWidget(
        feature(symbol(Symbols::Symbol::computer),
                QStringLiteral("Keep working. A notification brings you back when a creator goes live.")));
    column->addWidget(
        feature(symbol(Symbols::Symbol::play),
                QStringLiteral("Click a creator to open their live show. Your watchlist stays close "
                               "at hand.")));
    // The sentence is fixed at construction: a client ID that changes later does not alter a
    // welcome already on screen.
    auto* availability = WindowStyle::label(availabilityText(!model.twitchClientID().isEmpty()),
                                            Text::callout, Tone::secondary);
    availability->setObjectName(QStringLiteral("availability"));
    column->addWidget(availability);
    column->addWidget(WindowStyle::label(
        QStringLiteral("Your list starts empty. Add only the creators you want to follow."), Text::callout));

    auto* setUp = WindowStyle::primaryButton(QStringLiteral("Set up my alerts"), this);
    // Together with the left alignment below, this keeps the button at its natural size instead of
    // stretching across the column.
    setUp->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(setUp, &QPushButton::clicked, this, &WelcomeView::setUpAlerts);
    column->addWidget(setUp, 0, Qt::AlignLeft);

    auto* footer = new QHBoxLayout;
    // The stretch takes the spare width and pushes the credit to the right edge.
    footer->addStretch(1);
    auto* credit = new MossgateCredit(std::move(opener), this);
    WindowStyle::setTextStyle(credit, Text::caption);
    footer->addWidget(credit);
    column->addLayout(footer);
}

// Returns a row already owned by this view; the caller only has to place it in the column.
QWidget* WelcomeView::feature(const QIcon& icon, const QString& text) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* glyph = new QLabel(row);
    glyph->setObjectName(QStringLiteral("featureSymbol"));
    // At a device pixel ratio of 2 this asks for 40 by 40 real pixels, still drawn at 20 by 20, so
    // the symbol stays sharp.
    glyph->setPixmap(icon.pixmap(QSize(20, 20), qApp->devicePixelRatio())); // the screen's own pixels
    glyph->setFixedSize(22, 22);
    // Top alignment keeps the symbol beside the first line when the text wraps, and the text's
    // stretch of 1 gives it the remaining width.
    layout->addWidget(glyph, 0, Qt::AlignTop);
    layout->addWidget(WindowStyle::label(text, Text::body), 1);
    return row;
}

void WelcomeView::setUpAlerts() {
    {
        QSettings settings(QStringLiteral("Mossgate Applications"), QStringLiteral("Skyvane"));
        settings.setValue(QStringLiteral("hasOpenedSkyvane"), true);
        // Writes the flag out now rather than at some later point, so it is already stored before
        // either window changes.
        settings.sync();
    }
    // The view must still exist when this returns, because m_model is read through it again on the
    // next line.
    m_model.closeWelcome();
    m_model.showSettings(); // brings the settings window forward and activates the application
}

} // namespace skyvane
