#pragma once

#include "SkyvaneApp/Desktop/UrlOpener.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace skyvane {

class AppModel;

// The developer connection sections of the settings form ("Live shopping", "Twitch · Official
// API", "Experimental connections"): typed credentials are handed to the model and the field is
// emptied once the model is done; nothing stored is ever read back.
class DeveloperConnectionsView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTwitchConsoleURL = "https://dev.twitch.tv/console/apps";

    DeveloperConnectionsView(AppModel& model, std::shared_ptr<UrlOpener> opener, QWidget* parent = nullptr);

    // Shows the stored "twitchClientID" when it differs from the field.
    void reloadClientID();

private:
    QWidget* liveShopping();
    QWidget* twitchSection();
    QWidget* experimental();
    QLineEdit* field(const QString& title, bool secure);
    QWidget* fieldRow(QLineEdit* field);
    QPushButton* button(const QString& text, std::function<void()> action);
    QWidget* buttonRow(std::initializer_list<QPushButton*> buttons);
    // Empties `field` when the model calls it back.
    std::function<void()> clearing(QLineEdit* field);
    void storeClientID(const QString& text);
    void redraw();

    AppModel& m_model;
    std::shared_ptr<UrlOpener> m_opener;
    QLineEdit* m_whatnotToken = nullptr;
    QLineEdit* m_clientID = nullptr;
    QLineEdit* m_twitchToken = nullptr;
    QLineEdit* m_facebookPageID = nullptr;
    QLineEdit* m_facebookToken = nullptr;
    QLineEdit* m_youtubeKey = nullptr;
    QLineEdit* m_kickToken = nullptr;
    QLabel* m_twitchStatus = nullptr;
    QLabel* m_connectionMessage = nullptr;
    QPushButton* m_saveSeller = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_disconnect = nullptr;
    QPushButton* m_validate = nullptr;
    QPushButton* m_saveFacebook = nullptr;
    QPushButton* m_removeFacebook = nullptr;
    QPushButton* m_saveYouTube = nullptr;
    QPushButton* m_saveKick = nullptr;
};

} // namespace skyvane
