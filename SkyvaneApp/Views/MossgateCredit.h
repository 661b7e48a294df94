#pragma once

#include "SkyvaneApp/Desktop/UrlOpener.h"

#include <QPushButton>
#include <memory>

namespace skyvane {

// "By Mossgate Applications": a text-only link to the maker's site, dimmed until the pointer
// rests on it. Takes the font of where it is shown; its colour is its own.
class MossgateCredit : public QPushButton {
    Q_OBJECT
public:
    static constexpr const char* kSiteURL = "https://mossgateapplications.com";

    explicit MossgateCredit(std::shared_ptr<UrlOpener> opener, QWidget* parent = nullptr);

    bool hovering() const { return m_hovering; }
    // The colour the text is drawn in now.
    QColor textColor() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    std::shared_ptr<UrlOpener> m_opener;
    bool m_hovering = false;
};

} // namespace skyvane
