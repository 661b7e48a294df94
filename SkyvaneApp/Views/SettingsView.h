#pragma once

#include "SkyvaneApp/Views/StreamDeckSetupView.h"
#include "SkyvaneApp/Views/WindowServices.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace skyvane {

class AppModel;
class DeveloperConnectionsView;

// The settings form: launch at login, alerts, live-show checks, Twitch, quit, the Stream Deck
// setup sheet and help; with developer tools also the developer connection sections. Shows the
// model's state and hands every change to a model operation.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 700;
    static constexpr const char* kWhatnotTermsURL = "https://legal.whatnot.com/";

    SettingsView(AppModel& model, WindowServices services, QWidget* parent = nullptr);

    // The Stream Deck setup sheet while it is up, else null.
    StreamDeckSetupView* deckSetup() const { return m_deckSetup; }
    bool showDeckSetup() const { return m_deckSetup != nullptr; }
    DeveloperConnectionsView* developerSections() const { return m_developer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* generalSection();
    QWidget* trackingSection();
    QWidget* quitSection();
    QWidget* twitchSection();
    QWidget* otherConnectionsSection();
    QWidget* streamDeckSection();
    QWidget* helpSection();
    QString platformList() const;
    void presentDeckSetup();
    void redraw();
    void redrawTwitch();

    AppModel& m_model;
    WindowServices m_services;
    QCheckBox* m_launchAtLogin = nullptr;
    QCheckBox* m_notifications = nullptr;
    QCheckBox* m_whatnotExperiment = nullptr;
    QLabel* m_twitchStatus = nullptr;
    QPushButton* m_connectTwitch = nullptr;
    QPushButton* m_cancelTwitch = nullptr;
    QPushButton* m_disconnectTwitch = nullptr;
    QLabel* m_connectionMessage = nullptr;
    QWidget* m_messageBar = nullptr;
    QLabel* m_message = nullptr;
    DeveloperConnectionsView* m_developer = nullptr;
    QPointer<StreamDeckSetupView> m_deckSetup;
};

} // namespace skyvane
