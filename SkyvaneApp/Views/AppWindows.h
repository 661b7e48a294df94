#pragma once

#include "SkyvaneApp/AppModel/WindowPresenter.h"
#include "SkyvaneApp/Views/WindowServices.h"

#include <QWidget>
#include <memory>

namespace skyvane {

class AppModel;

// The welcome and settings windows. Each is created on first use, centred once, hidden (never
// destroyed) when closed and shown again as it was. GUI thread only; the model must outlive it.
class AppWindows : public WindowPresenter {
public:
    AppWindows(AppModel& model, WindowServices services);
    ~AppWindows() override;

    void showWelcome() override;
    void closeWelcome() override;
    void showSettings() override;

    // The windows once made, else null.
    QWidget* welcomeWindow() const { return m_welcome.get(); }
    QWidget* settingsWindow() const { return m_settings.get(); }

private:
    std::unique_ptr<QWidget> makeWelcome();
    std::unique_ptr<QWidget> makeSettings();
    static void bringForward(QWidget* window);

    AppModel& m_model;
    WindowServices m_services;
    std::unique_ptr<QWidget> m_welcome;
    std::unique_ptr<QWidget> m_settings;
};

} // namespace skyvane
