#pragma once

#include <QString>
#include <QWidget>

namespace skyvane {

// One line of plain text, cut with "…" when it does not fit; it never widens its layout.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace skyvane
