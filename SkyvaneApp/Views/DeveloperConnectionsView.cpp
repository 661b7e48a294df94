/*
 * Builds the connection form once in the constructor and afterwards only updates it. Three section
 * builders create the fields and buttons; a click hands the current field text to the model, with
 * a callback that empties the token field. Two paths lead to redraw(): a text change in a field,
 * and a change signal from the model, which first reloads the client ID. The enabled and visible
 * states are worked out there from the fields and the model, so no button handler sets them
 * itself. The Twitch client ID is also stored in the settings as it is typed.
 */
#include "SkyvaneApp/Views/DeveloperConnectionsView.h"

#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Desktop/QtText.h"
#include "SkyvaneApp/Views/DisclosureGroup.h"
#include "SkyvaneApp/Views/WindowStyle.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace skyvane {

namespace {

using Text = WindowStyle::Text;
using Tone = WindowStyle::Tone;

QLabel* selectableCaption(QWidget* parent) {
    auto* label = WindowStyle::label(QString(), Text::caption, Tone::primary, true, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

DeveloperConnectionsView::DeveloperConnectionsView(AppModel& model, std::shared_ptr<UrlOpener> opener,
                                                   QWidget* parent)
    : QWidget(parent), m_model(model), m_opener(std::move(opener)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The builders must run before the first reloadClientID() and redraw(): both use the member
    // pointers without a null check, and those are null until their section is built. The call
    // order is also the order on screen.
    layout->addWidget(liveShopping());
    layout->addWidget(twitchSection());
    layout->addWidget(experimental());
    // The explicit redraw() is needed after the reload: setText() triggers one only when the
    // stored ID differs from the field, while the connection state may have changed alone.
    for (auto signal : {&AppModel::twitchConnectedChanged, &AppModel::connectingChanged,
                        &AppModel::connectionMessageChanged})
        connect(&m_model, signal, this, [this] {
            reloadClientID();
            redraw();
        });
    reloadClientID();
    redraw();
}

QWidget* DeveloperConnectionsView::liveShopping() {
    auto* box = WindowStyle::section(QStringLiteral("Live shopping"), this);
    box->layout()->addWidget(
        WindowStyle::label(QStringLiteral("Developer connection settings."), Text::callout));
    auto* group = new DisclosureGroup(QStringLiteral("Whatnot \u00B7 Approved Seller API"), box);
    group->addWidget(WindowStyle::label(
        QStringLiteral("Account-scoped connection. Checks only the connected account."), Text::caption));
    m_whatnotToken = field(QStringLiteral("Approved seller API access token"), true);
    group->addWidget(fieldRow(m_whatnotToken));
    // The text is read at the click, not when the button is built. The field is emptied only when
    // the model runs the callback, so until then the typed token stays.
    m_saveSeller = button(QStringLiteral("Save seller token"), [this] {
        m_model.saveCredential(m_whatnotToken->text(), Platform::whatnot, clearing(m_whatnotToken));
    });
    // A local is enough, as redraw() never touches this button: it stays enabled even while the
    // token field is empty.
    auto* remove = button(QStringLiteral("Remove seller token"),
                          [this] { m_model.saveCredential(QString(""), Platform::whatnot); });
    group->addWidget(buttonRow({m_saveSeller, remove}));
    box->layout()->addWidget(group);
    return box;
}

QWidget* DeveloperConnectionsView::twitchSection() {
    auto* box = WindowStyle::section(QStringLiteral("Twitch \u00B7 Official API"), this);
    m_twitchStatus = WindowStyle::label(QString(), Text::callout, Tone::primary, true, box);
    box->layout()->addWidget(m_twitchStatus);
    auto* console = button(QStringLiteral("Open Twitch developer console"), [this] {
        if (m_opener)
            m_opener->open(kTwitchConsoleURL);
    });
    console->setObjectName(QStringLiteral("twitchConsole"));
    WindowStyle::makeLink(console);
    box->layout()->addWidget(console);
    // setAlignment() looks the button up in the layout, so it has to follow addWidget(); it keeps
    // the link from stretching across the box.
    box->layout()->setAlignment(console, Qt::AlignLeft);
    m_clientID = field(QStringLiteral("Public client ID"), false);
    // textEdited reports typing but not setText(), so an ID that reloadClientID() puts in the
    // field isn't written straight back to the settings.
    connect(m_clientID, &QLineEdit::textEdited, this, &DeveloperConnectionsView::storeClientID);
    box->layout()->addWidget(fieldRow(m_clientID));
    m_connect = button(QString(), [this] {
        m_model.connectTwitch(m_clientID->text());
        reloadClientID();
    });
    m_cancel = button(QStringLiteral("Cancel"), [this] { m_model.cancelTwitchSignIn(); });
    m_disconnect = button(QStringLiteral("Disconnect"), [this] { m_model.disconnectTwitch(); });
    box->layout()->addWidget(buttonRow({m_connect, m_cancel, m_disconnect}));
    m_connectionMessage = selectableCaption(box);
    box->layout()->addWidget(m_connectionMessage);

    auto* advanced = new DisclosureGroup(QStringLiteral("Advanced: use an existing token"), box);
    m_twitchToken = field(QStringLiteral("Access token for this client ID"), true);
    advanced->addWidget(fieldRow(m_twitchToken));
    // Takes the client ID from the field further up, which is why redraw() enables this button
    // only when both fields are filled.
    m_validate = button(QStringLiteral("Validate and save"), [this] {
        m_model.importTwitch(m_clientID->text(), m_twitchToken->text(), clearing(m_twitchToken));
    });
    advanced->addWidget(buttonRow({m_validate}));
    box->layout()->addWidget(advanced);
    return box;
}

QWidget* DeveloperConnectionsView::experimental() {
    auto* box = WindowStyle::section(QStringLiteral("Experimental connections"), this);
    auto* facebook = new DisclosureGroup(QStringLiteral("Facebook Pages \u00B7 developer testing"), box);
    facebook->addWidget(
        WindowStyle::label(QStringLiteral("Requires Meta\u2019s Live Video API feature. Other people\u2019s "
                                          "Pages additionally require Page "
                                          "Public Content Access. Personal profiles are not supported."),
                           Text::caption));
    m_facebookPageID = field(QStringLiteral("Numeric Page ID"), false);
    m_facebookToken = field(QStringLiteral("Approved access token for this Page"), true);
    facebook->addWidget(fieldRow(m_facebookPageID));
    facebook->addWidget(fieldRow(m_facebookToken));
    m_saveFacebook = button(QStringLiteral("Save connection"), [this] {
        // Token first, page ID second: both are strings, so swapped arguments would still compile.
        // Only the token field is cleared; the page ID stays, which leaves "Remove connection"
        // enabled after a save.
        m_model.saveFacebookCredential(m_facebookToken->text(), m_facebookPageID->text(),
                                       clearing(m_facebookToken));
    });
    m_removeFacebook = button(QStringLiteral("Remove connection"), [this] {
        m_model.saveFacebookCredential(QString(""), m_facebookPageID->text());
    });
    facebook->addWidget(buttonRow({m_saveFacebook, m_removeFacebook}));
    box->layout()->addWidget(facebook);

    auto* youtube = new DisclosureGroup(QStringLiteral("YouTube"), box);
    youtube->addWidget(WindowStyle::label(toQString(supportNote(Platform::youtube)), Text::caption));
    m_youtubeKey = field(QStringLiteral("YouTube Data API key"), true);
    youtube->addWidget(fieldRow(m_youtubeKey));
    m_saveYouTube = button(QStringLiteral("Save key"), [this] {
        m_model.saveCredential(m_youtubeKey->text(), Platform::youtube, clearing(m_youtubeKey));
    });
    auto* removeKey = button(QStringLiteral("Remove key"),
                             [this] { m_model.saveCredential(QString(""), Platform::youtube); });
    youtube->addWidget(buttonRow({m_saveYouTube, removeKey}));
    box->layout()->addWidget(youtube);

    auto* kick = new DisclosureGroup(QStringLiteral("Kick"), box);
    kick->addWidget(WindowStyle::label(toQString(supportNote(Platform::kick)), Text::caption));
    m_kickToken = field(QStringLiteral("Kick access token"), true);
    kick->addWidget(fieldRow(m_kickToken));
    m_saveKick = button(QStringLiteral("Save token"), [this] {
        m_model.saveCredential(m_kickToken->text(), Platform::kick, clearing(m_kickToken));
    });
    auto* removeToken = button(QStringLiteral("Remove token"),
                               [this] { m_model.saveCredential(QString(""), Platform::kick); });
    kick->addWidget(buttonRow({m_saveKick, removeToken}));
    box->layout()->addWidget(kick);
    return box;
}

// The title serves as object name, placeholder and accessible name, and fieldRow() takes its
// visible label from the placeholder, so changing it changes all four. A field made here triggers
// redraw() on every text change, including setText() and clear().
QLineEdit* DeveloperConnectionsView::field(const QString& title, bool secure) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(title);
    edit->setPlaceholderText(title);
    edit->setAccessibleName(title);
    if (secure) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    }
    connect(edit, &QLineEdit::textChanged, this, &DeveloperConnectionsView::redraw);
    return edit;
}

QWidget* DeveloperConnectionsView::fieldRow(QLineEdit* field) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = WindowStyle::label(field->placeholderText(), Text::body, Tone::primary, false, row);
    title->setBuddy(field);
    layout->addWidget(title);
    layout->addWidget(field, 1);
    return row;
}

QPushButton* DeveloperConnectionsView::button(const QString& label, std::function<void()> action) {
    auto* b = new QPushButton(label, this);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return b;
}

QWidget* DeveloperConnectionsView::buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (auto* b : buttons)
        layout->addWidget(b, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the buttons stay on the left. A hidden button takes no
    // room: with Cancel hidden, Disconnect sits right next to Connect.
    layout->addStretch(1);
    return row;
}

// The callback may run long after the click; if the field has been destroyed by then, the QPointer
// is null and the call does nothing.
std::function<void()> DeveloperConnectionsView::clearing(QLineEdit* field) {
    QPointer<QLineEdit> guarded(field);
    return [guarded] {
        if (guarded)
            guarded->clear();
    };
}

void DeveloperConnectionsView::storeClientID(const QString& value) {
    QSettings settings(QStringLiteral("Mossgate Applications"), QStringLiteral("Skyvane"));
    settings.setValue(QStringLiteral("twitchClientID"), value);
    // Writes the value out at once instead of leaving the moment to QSettings. The organisation,
    // application and key must match those in reloadClientID().
    settings.sync();
}

void DeveloperConnectionsView::reloadClientID() {
    QSettings settings(QStringLiteral("Mossgate Applications"), QStringLiteral("Skyvane"));
    const QString stored = settings.value(QStringLiteral("twitchClientID"), QString()).toString();
    // Skipping an equal text keeps the cursor where it is, which setText() would move to the end,
    // when a model signal arrives during typing. A key that was never stored reads as empty and so
    // empties the field.
    if (stored != m_clientID->text())
        m_clientID->setText(stored);
}

// Derives each state afresh and keeps nothing from the previous run, so repeated calls do no harm.
// With client ID "abc", connecting true and connected false, Connect is disabled and reads
// "Waiting for Twitch…", Cancel shows, Disconnect is hidden, and "Validate and save" is disabled
// whatever the token.
void DeveloperConnectionsView::redraw() {
    const bool connected = m_model.twitchConnected(), connecting = m_model.connecting();
    m_twitchStatus->setText(
        connected ? QStringLiteral("Connected. Checks run every minute.")
                  : QStringLiteral("One-time MVP setup: register a Public application in the "
                                   "Twitch developer console, then paste its Client ID. No client "
                                   "secret is needed."));
    m_connect->setText(connecting ? QStringLiteral("Waiting for Twitch\u2026")
                                  : QStringLiteral("Connect Twitch"));
    m_connect->setEnabled(!connecting && !m_clientID->text().isEmpty());
    m_cancel->setVisible(connecting);
    m_disconnect->setVisible(connected);
    m_connectionMessage->setText(m_model.connectionMessage());
    // Hiding the label while there is no message keeps it from leaving a gap in the section.
    m_connectionMessage->setVisible(!m_model.connectionMessage().isEmpty());
    m_validate->setEnabled(!m_twitchToken->text().isEmpty() && !m_clientID->text().isEmpty() && !connecting);
    m_saveSeller->setEnabled(!m_whatnotToken->text().isEmpty());
    m_saveFacebook->setEnabled(!m_facebookToken->text().isEmpty() && !m_facebookPageID->text().isEmpty());
    m_removeFacebook->setEnabled(!m_facebookPageID->text().isEmpty());
    m_saveYouTube->setEnabled(!m_youtubeKey->text().isEmpty());
    m_saveKick->setEnabled(!m_kickToken->text().isEmpty());
}

} // namespace skyvane
