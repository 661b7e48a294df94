/*
 * Builds a fixed-size settings page once and afterwards rewrites its changing parts from the
 * model. Click handlers call a model operation, and the model's change signals lead to redraw(),
 * which copies the current values into the widgets; the checkbox handlers and showing the page
 * call it directly. The sections must be built before the first redraw(), because they fill the
 * widget pointers it writes through. The Twitch and developer sections are optional, decided at
 * construction, and their pointers stay null when left out.
 */
#include "SkyvaneApp/Views/SettingsView.h"

#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Views/DeveloperConnectionsView.h"
#include "SkyvaneApp/Views/StreamDeckSetupView.h"
#include "SkyvaneApp/Views/WindowStyle.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

using Text = WindowStyle::Text;
using Tone = WindowStyle::Tone;

// Lets a message be selected and copied by mouse or keyboard; returning the label allows the call
// to wrap its creation.
QLabel* selectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

// The model is held by reference and must outlive this view; the services are taken by value and
// moved in.
SettingsView::SettingsView(AppModel& model, WindowServices services, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(std::move(services)) {
    setFixedSize(kWidth, kHeight);
    setFont(WindowStyle::font(WindowStyle::Text::body)); // controls and unstyled text
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Pinned above the scrolling form, so the outcome of an action is seen wherever the user acted;
    // it stays until dismissed here or in the popover, or the model replaces it.
    m_messageBar = new QWidget(this);
    m_messageBar->setObjectName(QStringLiteral("modelMessageBar"));
    auto* bar = new QHBoxLayout(m_messageBar);
    bar->setContentsMargins(20, 10, 20, 10);
    m_message = selectable(WindowStyle::label(QString(), Text::caption, Tone::orange, true, m_messageBar));
    m_message->setObjectName(QStringLiteral("modelMessage"));
    // The stretch gives the message the spare width, and the top alignment keeps the button level
    // with the first line of a long text.
    bar->addWidget(m_message, 1, Qt::AlignTop);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), m_messageBar);
    dismiss->setObjectName(QStringLiteral("dismissMessage"));
    dismiss->setFont(WindowStyle::font(Text::caption));
    // The handler does not touch the bar: it disappears in redraw(), once the model's message is
    // empty.
    connect(dismiss, &QPushButton::clicked, this, [this] { m_model.dismissMessage(); });
    bar->addWidget(dismiss, 0, Qt::AlignTop);
    layout->addWidget(m_messageBar);
    auto* scroll = new QScrollArea(this);
    // Makes the form follow the viewport's width, so labels can wrap to it. Horizontal scrolling
    // is off, so content that cannot get that narrow would be cut at the right edge.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Building the form also sets the checkbox and Twitch pointers that redraw() uses. setWidget()
    // then takes over ownership of the form, which began as a child of this view.
    scroll->setWidget(buildForm());
    layout->addWidget(scroll);

    // One slot serves these seven signals: redraw() rewrites the whole state, so their order and
    // repetition do not matter. The braced list needs signals of one common signature; one with
    // other parameters has to be connected separately.
    for (auto signal :
         {&AppModel::launchAtLoginChanged, &AppModel::notificationsEnabledChanged,
          &AppModel::whatnotExperimentChanged, &AppModel::twitchConnectedChanged,
          &AppModel::connectingChanged, &AppModel::connectionMessageChanged, &AppModel::messageChanged})
        connect(&m_model, signal, this, &SettingsView::redraw);
    // The signals report changes, not starting values, so the first state is copied in here. It
    // also hides the message bar when there is no message.
    redraw();
}

// Runs once, from the constructor. The order of the calls is the order of the sections on screen.
QWidget* SettingsView::buildForm() {
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(generalSection());
    column->addWidget(trackingSection());
    column->addWidget(quitSection());
    // Tested at construction: with an empty client ID the section is not created and
    // m_twitchStatus stays null, which is what redraw() checks before touching Twitch widgets.
    if (!m_model.twitchClientID().isEmpty())
        column->addWidget(twitchSection());
    column->addWidget(otherConnectionsSection());
    if (m_services.developerTools) {
        // Stays null without developer tools, so code that uses m_developer has to test it first.
        m_developer = new DeveloperConnectionsView(m_model, m_services.opener, form);
        column->addWidget(m_developer);
    }
    column->addWidget(streamDeckSection());
    column->addWidget(helpSection());
    // Soaks up spare height at the bottom, so the sections are not pulled apart when the form is
    // shorter than the viewport.
    column->addStretch(1);
    return form;
}

QWidget* SettingsView::generalSection() {
    auto* box = WindowStyle::section(QString(), this);
    auto* title = WindowStyle::label(QStringLiteral("Skyvane"), Text::largeTitle);
    WindowStyle::setTextStyle(title, Text::largeTitle, true);
    box->layout()->addWidget(title);
    box->layout()->addWidget(WindowStyle::label(
        QStringLiteral("Know when your favorite creators go live. By Mossgate Applications."), Text::body,
        Tone::secondary));
    m_launchAtLogin = new QCheckBox(QStringLiteral("Launch at login"), box);
    // Connected to clicked, not toggled: setChecked() in redraw() emits toggled, and that would
    // send the model's own value back to it as if the user had changed it.
    connect(m_launchAtLogin, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setLaunchAtLogin(on);
        // The click has already flipped the box. Redrawing puts it back to the model's value
        // should the model not have taken the change, even if no signal follows.
        redraw();
    });
    box->layout()->addWidget(m_launchAtLogin);
    m_notifications = new QCheckBox(QStringLiteral("Notify me when a creator goes live"), box);
    connect(m_notifications, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setNotifications(on);
        redraw(); // the toggle shows the model's value, which changes once the model is done
    });
    box->layout()->addWidget(m_notifications);
    return box;
}

QWidget* SettingsView::trackingSection() {
    auto* box = WindowStyle::section(QStringLiteral("Live tracking"), this);
    m_whatnotExperiment = new QCheckBox(QStringLiteral("Check for live shows"), box);
    connect(m_whatnotExperiment, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setWhatnotExperiment(on);
        redraw();
    });
    box->layout()->addWidget(m_whatnotExperiment);
    // The sentence is put together once, at construction; redraw() does not revisit it.
    auto* availability = WindowStyle::label(
        QStringLiteral(
            "Build your watchlist without a creator cap. Checks run in the background and each result "
            "appears as it\u2019s ready. Available now: ") +
            platformList() + QStringLiteral("."),
        Text::callout);
    availability->setObjectName(QStringLiteral("trackingAvailability"));
    box->layout()->addWidget(availability);
    box->layout()->addWidget(WindowStyle::label(
        QStringLiteral(
            "Whatnot support is experimental. \u201CNo live show detected\u201D means no live markers "
            "appeared on the profile we checked. Checks resume when your computer wakes; alerts may be "
            "delayed or missed."),
        Text::caption, Tone::secondary));
    box->layout()->addWidget(
        WindowStyle::label(QStringLiteral("Skyvane is an independent app by Mossgate Applications."),
                           Text::caption, Tone::secondary));
    return box;
}

QWidget* SettingsView::quitSection() {
    auto* box = WindowStyle::section(QString(), this);
    auto* quit = new QPushButton(QStringLiteral("Quit Skyvane"), box);
    connect(quit, &QPushButton::clicked, this, [this] {
        // The quit callback may be unset; the button then has no effect.
        if (m_services.quit)
            m_services.quit();
    });
    box->layout()->addWidget(quit);
    return box;
}

// Creates the three buttons side by side in code but leaves their visibility, and the connect
// button's text, to redrawTwitch(). The five member pointers are set together here, so one of them
// can stand for the presence of the section.
QWidget* SettingsView::twitchSection() {
    auto* box = WindowStyle::section(QStringLiteral("Twitch"), this);
    box->setObjectName(QStringLiteral("twitchSection"));
    m_twitchStatus = WindowStyle::label(QString(), Text::body, Tone::primary, true, box);
    box->layout()->addWidget(m_twitchStatus);
    m_disconnectTwitch = new QPushButton(QStringLiteral("Disconnect Twitch"), box);
    connect(m_disconnectTwitch, &QPushButton::clicked, this, [this] { m_model.disconnectTwitch(); });
    m_connectTwitch = new QPushButton(box);
    connect(m_connectTwitch, &QPushButton::clicked, this, [this] {
        m_model.connectTwitch(m_model.twitchClientID()); // always the built-in ID
        // Reloading comes after connectTwitch(), so the developer section picks up whatever client
        // ID that call leaves in place.
        if (m_developer)
            m_developer->reloadClientID();
    });
    m_cancelTwitch = new QPushButton(QStringLiteral("Cancel"), box);
    connect(m_cancelTwitch, &QPushButton::clicked, this, [this] { m_model.cancelTwitchSignIn(); });
    for (auto* button : {m_disconnectTwitch, m_connectTwitch, m_cancelTwitch})
        box->layout()->addWidget(button);
    m_connectionMessage = selectable(WindowStyle::label(QString(), Text::caption, Tone::primary, true, box));
    box->layout()->addWidget(m_connectionMessage);
    return box;
}

QWidget* SettingsView::otherConnectionsSection() {
    auto* box = WindowStyle::section(QStringLiteral("Other connections"), this);
    // Without a client ID this reads "Whatnot tracking is available today", with one "Whatnot and
    // Twitch tracking is available today".
    auto* planned =
        WindowStyle::label(QStringLiteral("More platforms are planned. ") + platformList() +
                               QStringLiteral(" tracking is available today; other platform alerts are "
                                              "not included in this release."),
                           Text::callout);
    planned->setObjectName(QStringLiteral("plannedPlatforms"));
    box->layout()->addWidget(planned);
    box->layout()->addWidget(WindowStyle::label(
        QStringLiteral("Automatic alerts are available only for connected, supported accounts."),
        Text::caption, Tone::secondary));
    return box;
}

QWidget* SettingsView::streamDeckSection() {
    auto* box = WindowStyle::section(QStringLiteral("Stream Deck \u00B7 Optional"), this);
    box->layout()->addWidget(WindowStyle::label(
        QStringLiteral("Your favorite creators, one key away. See who\u2019s live and press to watch."),
        Text::callout));
    auto* setUp = new QPushButton(QStringLiteral("Set up Stream Deck\u2026"), box);
    // The sheet is not built with the page; a click creates it.
    connect(setUp, &QPushButton::clicked, this, &SettingsView::presentDeckSetup);
    box->layout()->addWidget(setUp);
    return box;
}

QWidget* SettingsView::helpSection() {
    auto* box = WindowStyle::section(QString(), this);
    auto* help = new QToolButton(box);
    help->setObjectName(QStringLiteral("help"));
    help->setText(QStringLiteral("Help"));
    // A press opens the menu, as the button has no action of its own. ReturnActivatesButtons
    // checks for this mode and calls showMenu() instead of click().
    help->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the menu is given the button as its parent to be
    // deleted with it.
    auto* menu = new QMenu(help);
    menu->addAction(QStringLiteral("Getting started"), this, [this] { m_model.showWelcome(); });
    auto* platforms = menu->addMenu(QStringLiteral("Platform information"));
    platforms->addAction(QStringLiteral("Whatnot terms"), this, [this] {
        if (m_services.opener)
            m_services.opener->open(kWhatnotTermsURL);
    });
    help->setMenu(menu);
    box->layout()->addWidget(help);
    return box;
}

// Tests the same condition as buildForm(), so the texts built from it name Twitch when the Twitch
// section is there and leave it out when it is not.
QString SettingsView::platformList() const {
    return m_model.twitchClientID().isEmpty() ? QStringLiteral("Whatnot")
                                              : QStringLiteral("Whatnot and Twitch");
}

// A new sheet each time, so it starts without a message; it goes away when closed.
void SettingsView::presentDeckSetup() {
    // One sheet at a time: a further request while it is up is ignored. The pointer is a QPointer,
    // so it also turns null if the sheet is destroyed some other way.
    if (m_deckSetup)
        return;
    m_deckSetup = new StreamDeckSetupView(m_services, this);
    m_deckSetup->setAttribute(Qt::WA_DeleteOnClose);
    m_deckSetup->setWindowModality(Qt::WindowModal);
    // With WA_DeleteOnClose the deletion is deferred to the event loop. Clearing the pointer on
    // finished makes deckSetup() null at once, and a new sheet can be opened without waiting for
    // the old one to go.
    connect(m_deckSetup, &QDialog::finished, this, [this] { m_deckSetup = nullptr; });
    // open() returns immediately and blocks input to the parent window meanwhile; the result
    // arrives through finished.
    m_deckSetup->open();
}

// No signal connected here announces a changed client ID, so the developer section reloads it
// whenever the page is shown, besides after a click on the connect button.
void SettingsView::showEvent(QShowEvent* event) {
    if (m_developer)
        m_developer->reloadClientID();
    redraw();
    QWidget::showEvent(event);
}

// Data flows one way, from model to widgets, so this may run at any time after the form is built
// and as often as needed.
void SettingsView::redraw() {
    m_launchAtLogin->setChecked(m_model.launchAtLogin());
    m_notifications->setChecked(m_model.notificationsEnabled());
    m_whatnotExperiment->setChecked(m_model.whatnotExperiment());
    if (m_twitchStatus)
        redrawTwitch();
    const QString message = m_model.message();
    m_message->setText(message);
    // Hides the whole bar rather than the label, so the Dismiss button and the margins go too and
    // the form gains the height.
    m_messageBar->setVisible(!message.isEmpty()); // an empty line would say nothing
}

// Turns two flags into three looks. Connected shows Disconnect alone and wins if both flags are
// set; connecting shows the disabled connect button, reading "Waiting for Twitch…", beside Cancel;
// with neither, Connect stands alone and enabled.
void SettingsView::redrawTwitch() {
    const bool connected = m_model.twitchConnected(), connecting = m_model.connecting();
    m_twitchStatus->setText(connected ? QStringLiteral("Connected. Add creators to receive live alerts.")
                                      : QStringLiteral("Connect your Twitch account to follow your favorite "
                                                       "streamers."));
    m_disconnectTwitch->setVisible(connected);
    m_connectTwitch->setVisible(!connected);
    m_connectTwitch->setText(connecting ? QStringLiteral("Waiting for Twitch\u2026")
                                        : QStringLiteral("Connect Twitch"));
    // Disabled during a sign-in so that a second one cannot be started from this button; Cancel is
    // the way out.
    m_connectTwitch->setEnabled(!connecting);
    m_cancelTwitch->setVisible(!connected && connecting);
    const QString line = m_model.connectionMessage();
    m_connectionMessage->setText(line);
    // Hidden while empty, so the line takes no room or spacing in the section.
    m_connectionMessage->setVisible(!line.isEmpty());
}

} // namespace skyvane
