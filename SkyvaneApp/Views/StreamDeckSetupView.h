#pragma once

#include "SkyvaneApp/Views/WindowServices.h"

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;

namespace skyvane {

// The sheet that helps put creators on Stream Deck keys: hands the companion's installer package
// to the desktop (which passes it to the Stream Deck host), opens the host, or, when no host is
// installed, the host's download page. Each presentation is a new sheet without a message.
class StreamDeckSetupView : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;

    explicit StreamDeckSetupView(const WindowServices& services, QWidget* parent = nullptr);

    // The last installer failure, none before the first and after a later successful open.
    const std::optional<QString>& message() const { return m_message; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* step(const QString& number, const QString& title, const QString& detail);
    std::optional<QString> streamDeck() const;
    void redraw();
    void fitHeight();
    void primaryAction();
    void openStreamDeck();
    void setMessage(const QString& text);
    void clearMessage();

    WindowServices m_services;
    std::optional<QString> m_message;
    QPushButton* m_primary = nullptr;
    QPushButton* m_open = nullptr;
    QLabel* m_messageLabel = nullptr;
};

} // namespace skyvane
