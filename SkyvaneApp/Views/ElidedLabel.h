#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QFont;
class QPaintDevice;

namespace skyvane {

// Plain text on at most `maxLines` lines, broken between words; when it does not fit, the last
// line shown ends in "…", so no text is cut off unmarked. It never widens its layout.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr, int maxLines = 1);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The lines shown at `width` pixels.
    QStringList lines(int width) const;
    // The lines `text` takes in `font` at `width` pixels, at most `maxLines`, cut as the label
    // cuts them; for widgets that draw such a text themselves. `device`: the one it is drawn on.
    static QStringList lines(const QString& text, const QFont& font, int width, int maxLines,
                             const QPaintDevice* device = nullptr);

    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_maxLines;
};

} // namespace skyvane
