#pragma once

#include "SkyvaneApp/Desktop/UrlOpener.h"

#include <QWidget>
#include <memory>

namespace skyvane {

class AppModel;

// The first-run welcome: what the application does, and "Set up my alerts", which leads on to
// the settings window.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 470;

    WelcomeView(AppModel& model, std::shared_ptr<UrlOpener> opener, QWidget* parent = nullptr);

    // The availability sentence for a build with or without a built-in Twitch client ID.
    static QString availabilityText(bool twitchAvailable);

private:
    void setUpAlerts();
    QWidget* feature(const QIcon& icon, const QString& text);

    AppModel& m_model;
};

} // namespace skyvane
