#pragma once

#include "SkyvaneCore/model/CreatorSnapshot.h"

#include <QAbstractButton>
#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace skyvane {

class AvatarLoader;
class AvatarView;
class ElidedLabel;

// One creator of the popover's list: picture, name, status, platform, the stream title or the
// latest explanation, and when it was checked. The whole row is one button that runs `open`.
// Shows the entry it was given until setEntry() gives it a newer one; keeps no other state.
class CreatorRow : public QAbstractButton {
    Q_OBJECT

public:
    CreatorRow(CreatorSnapshot entry, std::function<void()> open, AvatarLoader& avatars,
               QWidget* parent = nullptr);

    const CreatorSnapshot& entry() const { return m_entry; }
    // Shows a newer entry of the same creator, changing only what differs.
    void setEntry(CreatorSnapshot entry);

    // The texts the row shows, worked out from an entry.
    static QString titleText(const CreatorSnapshot& entry);
    static QString statusText(const CreatorSnapshot& entry);
    static bool showsLiveColour(const CreatorSnapshot& entry);
    // The picture's link: the observation's, else the creator's; empty unless its scheme is https.
    static QString avatarLink(const CreatorSnapshot& entry);
    static QString helpText(const CreatorSnapshot& entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildTexts();
    void showEntry();
    void showAvatar();

    CreatorSnapshot m_entry;
    AvatarLoader& m_avatars;
    QHBoxLayout* m_layout = nullptr;
    QVBoxLayout* m_lines = nullptr;
    QWidget* m_column = nullptr;
    AvatarView* m_avatar = nullptr;
    QString m_avatarLink;
    ElidedLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_platform = nullptr;
    ElidedLabel* m_detail = nullptr; // only with a title or a message
    QLabel* m_checked = nullptr;     // only once live or offline
};

} // namespace skyvane
