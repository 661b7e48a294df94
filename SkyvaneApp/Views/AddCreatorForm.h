#pragma once

#include "SkyvaneCore/model/Platform.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace skyvane {

class TrackerSource;

// The popover's add form: platform, handle and optional display name, handed unchanged to the
// model's add, which checks them and reports the outcome in its message. Keeps what was typed
// while closed; clears the two fields after a successful add.
class AddCreatorForm : public QWidget {
    Q_OBJECT

public:
    explicit AddCreatorForm(TrackerSource& source, QWidget* parent = nullptr);

    Platform platform() const { return m_platform; }
    // Puts the focus in the handle field, where typing starts.
    void focusHandle();
    bool saving() const { return m_saving; }

signals:
    void added(); // a creator was added; the popover closes the form

private:
    void buildPicker();
    void buildTwitchItems();
    void choose(int index);
    void submit();
    void setSaving(bool saving);
    void updateControls();

    TrackerSource& m_source;
    Platform m_platform = Platform::whatnot;
    bool m_saving = false;
    QComboBox* m_picker = nullptr;
    QLineEdit* m_handle = nullptr;
    QLineEdit* m_name = nullptr;
    QWidget* m_twitch = nullptr;
    QPushButton* m_connect = nullptr;
    QLabel* m_connectionMessage = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_submit = nullptr;
};

} // namespace skyvane
