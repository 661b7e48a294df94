#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace skyvane {

class AvatarLoader;

// A creator's picture in a circle: the loaded avatar, or the fallback with the name's initial.
class AvatarView : public QWidget {
    Q_OBJECT

public:
    // An empty url: no link. The loader must outlive the view.
    AvatarView(AvatarLoader& loader, const QString& url, const QString& name, int size,
               QWidget* parent = nullptr);

    // The first character of `name`, upper-cased; empty for an empty name.
    static QString initial(const QString& name);
    bool showsPicture() const { return !m_picture.isNull(); }
    QString initialShown() const { return m_initial; }
    const QPixmap& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int pictureSide() const; // in device pixels

    QString m_url;
    QString m_initial;
    QPixmap m_picture;
};

} // namespace skyvane
