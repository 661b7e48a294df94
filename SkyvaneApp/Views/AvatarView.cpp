/*
 * Asks the shared loader for the picture at the view's size in device pixels, and paints the
 * fallback with the initial until one arrives. The loader's signal makes the view ask again and
 * repaint.
 */
#include "SkyvaneApp/Views/AvatarView.h"

#include "SkyvaneApp/Views/AvatarLoader.h"
#include "SkyvaneApp/Views/FallbackAvatar.h"
#include "SkyvaneApp/Views/PopoverStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace skyvane {

AvatarView::AvatarView(AvatarLoader& loader, const QString& url, const QString& name, int size,
                       QWidget* parent)
    : QWidget(parent), m_url(url), m_initial(initial(name)) {
    // Set before the first request, because pictureSide reads the width.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks belong to the row
    if (url.isEmpty())
        return;
    m_picture = loader.picture(url, pictureSide(), devicePixelRatioF());
    connect(&loader, &AvatarLoader::loaded, this, [this, &loader](const QString& done) {
        // The loader announces every finished link to all views, so others are ignored.
        if (done != m_url)
            return;
        m_picture = loader.picture(done, pictureSide(), devicePixelRatioF());
        update();
    });
}

int AvatarView::pictureSide() const {
    // Rounded up so the picture is never too small: 44 points at a ratio of 1.3 make 57.2, so 58
    // pixels.
    return qCeil(width() * devicePixelRatioF());
}

QString AvatarView::initial(const QString& name) {
    // A whole user-perceived character, so an accent or an emoji is not cut in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // An empty name has no next boundary and gives -1, hence an empty initial.
    const qsizetype end = finder.toNextBoundary();
    return end <= 0 ? QString() : name.left(end).toUpper();
}

void AvatarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = rect();
    QPainterPath circle;
    circle.addEllipse(QRectF(box));
    painter.setClipPath(circle);
    if (!m_picture.isNull()) {
        // Fill the square, keeping the aspect ratio; the circle crops what overflows.
        const QSize scaled =
            m_picture.deviceIndependentSize().toSize().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(box.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawPixmap(target, m_picture);
        return;
    }
    painter.drawPixmap(box, FallbackAvatar::picture(box.width()));
    painter.setPen(Qt::white);
    painter.setFont(PopoverStyle::headline());
    painter.drawText(box, Qt::AlignCenter, m_initial);
}

} // namespace skyvane
