/*
 * Picks the widget that fills the popover, depending on whether there is a model.
 */
#include "SkyvaneApp/Shell/PopoverContent.h"

#include "SkyvaneApp/Views/TrackerView.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace skyvane {

namespace {

// The widget is returned without a parent, so the caller must take ownership; the label belongs to
// it through the layout.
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
    return new TrackerView(*model, nullptr);
}

} // namespace skyvane
