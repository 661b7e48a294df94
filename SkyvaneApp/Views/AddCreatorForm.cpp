/*
 * Builds the form's controls from top to bottom and keeps them in step with the chosen platform,
 * the typed handle, the Twitch connection and a save under way. Each change of these ends in
 * updateControls, which works out the controls' texts, visibility and enabled state afresh. A
 * submission locks the form, hands the typed text to the source and waits for its callback, which
 * unlocks the form and either announces success or returns the focus to the handle.
 */
#include "SkyvaneApp/Views/AddCreatorForm.h"

#include "SkyvaneApp/Desktop/QtText.h"
#include "SkyvaneApp/Views/Accent.h"
#include "SkyvaneApp/Views/PopoverStyle.h"
#include "SkyvaneApp/Views/TrackerSource.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// What the handle field asks for on each platform.
QString handlePlaceholder(Platform platform) {
    // There is no default label, so a compiler can warn when a platform is added without a choice
    // here.
    switch (platform) {
    case Platform::youtube:
        return AddCreatorForm::tr("UC channel ID");
    case Platform::whatnot:
    case Platform::poshmark:
    case Platform::tiktok:
    case Platform::facebook:
    case Platform::twitch:
    case Platform::kick:
        break;
    }
    return AddCreatorForm::tr("Username");
}

} // namespace

// The layout must exist before buildPicker and buildTwitchItems run, since both append to it and
// land where they are called. updateControls uses nearly all the widgets, so it is connected and
// first called only after they have been made.
AddCreatorForm::AddCreatorForm(TrackerSource& source, QWidget* parent) : QWidget(parent), m_source(source) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(PopoverStyle::plainLabel(tr("Track a creator"), this, PopoverStyle::headline()));
    buildPicker();
    m_handle = new QLineEdit(this);
    m_handle->setObjectName("handle");
    layout->addWidget(m_handle);
    buildTwitchItems();
    m_name = new QLineEdit(this);
    m_name->setObjectName("name");
    m_name->setPlaceholderText(tr("Display name (optional)"));
    m_name->setAccessibleName(m_name->placeholderText());
    layout->addWidget(m_name);
    m_hint = PopoverStyle::plainLabel({}, this, PopoverStyle::caption(), PopoverStyle::secondary(*this));
    m_hint->setObjectName("hint");
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    m_submit = new QPushButton(this);
    m_submit->setObjectName("submit");
    Accent::makePrimary(*m_submit);
    layout->addWidget(m_submit, 0, Qt::AlignLeft);

    connect(m_handle, &QLineEdit::textChanged, this, &AddCreatorForm::updateControls);
    // Return in either field submits, as the button would (and only when it could).
    connect(m_handle, &QLineEdit::returnPressed, this, &AddCreatorForm::submit);
    connect(m_name, &QLineEdit::returnPressed, this, &AddCreatorForm::submit);
    connect(m_submit, &QPushButton::clicked, this, &AddCreatorForm::submit);
    // The client ID is read at the click, so a value changed since the form was built is the one
    // used.
    connect(m_connect, &QPushButton::clicked, this,
            [this] { m_source.connectTwitch(m_source.twitchClientID()); });
    connect(&m_source, &TrackerSource::connectionChanged, this, &AddCreatorForm::updateControls);
    updateControls();
}

void AddCreatorForm::buildPicker() {
    m_picker = new QComboBox(this);
    m_picker->setObjectName("platform");
    m_picker->setAccessibleName(tr("Platform"));
    auto* items = new QStandardItemModel(m_picker);
    for (Platform p : kAllPlatforms) {
        const bool available = m_source.platformAvailable(p);
        auto* item = new QStandardItem(toQString(platformName(p)) +
                                       (available ? QString() : QStringLiteral(" · Not available yet")));
        // The platform travels with its item, so choose does not depend on the row order or on the
        // translated text.
        item->setData(static_cast<int>(p), Qt::UserRole);
        // An unavailable platform stays in the list with its note but cannot be picked.
        item->setEnabled(available);
        items->appendRow(item);
    }
    m_picker->setModel(items);
    // Here the row is the platform's numeric value, which is right only while kAllPlatforms
    // follows the enum's order from 0. The signal is connected afterwards, because choose would
    // reach updateControls while the handle field is still null.
    m_picker->setCurrentIndex(static_cast<int>(m_platform));
    connect(m_picker, &QComboBox::currentIndexChanged, this, &AddCreatorForm::choose);
    layout()->addWidget(m_picker);
}

// Everything shown only while Twitch needs connecting sits in one container, so updateControls can
// hide it as a whole.
void AddCreatorForm::buildTwitchItems() {
    m_twitch = new QWidget(this);
    m_twitch->setObjectName("twitchConnection");
    auto* column = new QVBoxLayout(m_twitch);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* explanation =
        PopoverStyle::plainLabel(tr("Connect your Twitch account once to start tracking creators."), m_twitch,
                                 PopoverStyle::caption());
    explanation->setObjectName("twitchExplanation");
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    m_connect = new QPushButton(m_twitch);
    m_connect->setObjectName("connectTwitch");
    column->addWidget(m_connect, 0, Qt::AlignLeft);
    m_connectionMessage = PopoverStyle::plainLabel({}, m_twitch, PopoverStyle::caption());
    m_connectionMessage->setObjectName("connectionMessage");
    m_connectionMessage->setWordWrap(true);
    m_connectionMessage->setSizePolicy(QSizePolicy::Ignored,
                                       QSizePolicy::Preferred); // never widens the column
    m_connectionMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_connectionMessage);
    layout()->addWidget(m_twitch);
}

void AddCreatorForm::choose(int index) {
    const QVariant value = m_picker->itemData(index, Qt::UserRole);
    // An index of -1, which the picker reports when nothing is selected, has no data; the platform
    // then stays as it was.
    if (!value.isValid())
        return;
    m_platform = static_cast<Platform>(value.toInt());
    updateControls();
}

void AddCreatorForm::submit() {
    // Return in a text field does not pass through the button, so its state is checked here. This
    // also stops a second submission while one is being saved.
    if (!m_submit->isEnabled())
        return;
    // Locked before the call, so a callback that ran at once would still leave the form unlocked.
    setSaving(true);
    // The form may be destroyed before the answer comes; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<AddCreatorForm> self(this);
    m_source.add(m_platform, m_handle->text(), m_name->text(), [self](bool added) {
        if (!self)
            return;
        if (added) {
            self->m_handle->clear();
            self->m_name->clear();
        }
        // Unlocking comes before focusHandle, because a disabled widget does not accept the focus.
        self->setSaving(false);
        if (added)
            emit self->added();
        else
            self->focusHandle(); // back where the correction is typed
    });
}

void AddCreatorForm::focusHandle() {
    m_handle->setFocus(Qt::OtherFocusReason);
}

void AddCreatorForm::setSaving(bool saving) {
    m_saving = saving;
    // Disabling the form disables its child widgets too, so neither the platform nor the text can
    // change during a save.
    setEnabled(!saving);
    updateControls();
}

void AddCreatorForm::updateControls() {
    const bool twitch = m_platform == Platform::twitch;
    const bool connected = m_source.twitchConnected();
    m_handle->setPlaceholderText(handlePlaceholder(m_platform));
    m_handle->setAccessibleName(m_handle->placeholderText());
    // Without a client ID there is nothing to connect with, so the section stays hidden even when
    // Twitch is chosen.
    m_twitch->setVisible(twitch && !connected && !m_source.twitchClientID().isEmpty());
    m_connect->setText(m_source.connecting() ? tr("Waiting for Twitch…") : tr("Connect Twitch"));
    m_connect->setEnabled(!m_source.connecting());
    const QString connectionMessage = m_source.connectionMessage();
    m_connectionMessage->setText(connectionMessage);
    m_connectionMessage->setVisible(!connectionMessage.isEmpty());
    m_hint->setText(toQString(supportNote(m_platform)));
    m_submit->setText(m_saving ? tr("Checking account…") : tr("Check and add creator"));
    // The handle is tested only for being empty. With "abc" typed, Whatnot enables the button at
    // once, while Twitch also needs the connection.
    m_submit->setEnabled(!m_handle->text().isEmpty() && !m_saving && !(twitch && !connected));
}

} // namespace skyvane
