#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace skyvane {

// A labelled group whose content shows only while the user has it expanded; starts collapsed.
class DisclosureGroup : public QWidget {
    Q_OBJECT
public:
    explicit DisclosureGroup(const QString& label, QWidget* parent = nullptr);

    // Adds a control below the previous ones.
    void addWidget(QWidget* widget);
    bool expanded() const;
    void setExpanded(bool expanded);
    QToolButton* toggle() const { return m_toggle; }

private:
    QToolButton* m_toggle;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
};

} // namespace skyvane
