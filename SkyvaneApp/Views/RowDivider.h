#pragma once

#include <QColor>
#include <QWidget>

namespace skyvane {

// The hairline between two rows of a list, starting `indent` pixels in. One small widget a row,
// with no layout or palette of its own.
class RowDivider : public QWidget {
    Q_OBJECT

public:
    RowDivider(int indent, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_indent;
    QColor m_color;
};

} // namespace skyvane
