/*
 * Ties the visibility of a content widget to a checkable arrow button, whose checked state is the
 * only record of being expanded.
 */
#include "SkyvaneApp/Views/DisclosureGroup.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace skyvane {

DisclosureGroup::DisclosureGroup(const QString& label, QWidget* parent)
    : QWidget(parent), m_toggle(new QToolButton(this)), m_content(new QWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_toggle->setText(label);
    m_toggle->setCheckable(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setAutoRaise(true);
    layout->addWidget(m_toggle);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(18, 0, 0, 0);
    m_contentLayout->setSpacing(6);
    layout->addWidget(m_content);
    // Set by hand to match the unchecked button, which emits no signal at the start.
    m_content->hide();
    connect(m_toggle, &QToolButton::toggled, this, &DisclosureGroup::setExpanded);
}

void DisclosureGroup::addWidget(QWidget* widget) {
    m_contentLayout->addWidget(widget);
}

bool DisclosureGroup::expanded() const {
    return m_toggle->isChecked();
}

// Serves both callers and clicks. From code, setChecked() emits toggled and re-enters this method
// once; the nested setChecked() changes nothing and emits nothing, so it ends there.
void DisclosureGroup::setExpanded(bool expanded) {
    m_toggle->setChecked(expanded);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}

} // namespace skyvane
