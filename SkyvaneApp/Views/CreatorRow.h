#pragma once

#include "SkyvaneCore/model/CreatorSnapshot.h"

#include <QAbstractButton>
#include <functional>

namespace skyvane {

class AvatarLoader;

// One creator of the popover's list: picture, name, status, platform, the stream title or the
// latest explanation, and when it was checked. The whole row is one button that runs `open`.
// Built again from the snapshot at every redraw; keeps no state.
class CreatorRow : public QAbstractButton {
    Q_OBJECT

public:
    CreatorRow(CreatorSnapshot entry, std::function<void()> open, AvatarLoader& avatars,
               QWidget* parent = nullptr);

    const CreatorSnapshot& entry() const { return m_entry; }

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

    CreatorSnapshot m_entry;
};

} // namespace skyvane
