/*
 * Chooses the widget shown in the popover, from the model it is given and from whether the tracker
 * view's header was found at build time.
 */
#include "PopoverContent.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#if __has_include("TrackerView.h")
#include "TrackerView.h"
#define SKYVANE_HAS_TRACKER_VIEW 1
#endif

namespace skyvane {

namespace {

// The widget has no parent, so the receiver must take ownership; its layout makes the label its
// child.
QWidget* textContent(const QString& text) {
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    return widget;
}

} // namespace

QWidget* makePopoverContent(AppModel* model) {
    if (!model)
        return textContent(QStringLiteral("Animation responsiveness test"));
#ifdef SKYVANE_HAS_TRACKER_VIEW
    return new TrackerView(*model, nullptr);
#else
    // Until the watchlist view is part of the build.
    return textContent(QStringLiteral("Skyvane"));
#endif
}

} // namespace skyvane
