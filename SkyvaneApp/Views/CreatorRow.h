#pragma once

#include "SkyvaneCore/model/CreatorSnapshot.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

namespace skyvane {

class AvatarLoader;
class AvatarView;

// One creator of the popover's list: picture, name, status, platform, the stream title or the
// latest explanation, and when it was checked. The whole row is one button that runs `open`.
// Shows the entry it was given until setEntry() gives it a newer one; keeps no other state.
// It draws its texts itself: a list of many rows stays small.
class CreatorRow : public QAbstractButton {
    Q_OBJECT

public:
    // One text the row draws, as drawn at the row's size.
    struct Text {
        QString text;      // whole; empty when the row has no such line
        QStringList lines; // what is drawn: the title and the detail end in "…" where the room ends
        QFont font;
        QColor colour;
        QRect box; // in the row
    };
    struct Shown {
        Text title, status, platform;
        Text detail;  // the stream title, else the explanation; two lines at most
        Text checked; // only once live or offline
    };

    CreatorRow(CreatorSnapshot entry, std::function<void()> open, AvatarLoader& avatars,
               QWidget* parent = nullptr);

    const CreatorSnapshot& entry() const { return m_entry; }
    // Shows a newer entry of the same creator, changing only what differs.
    void setEntry(CreatorSnapshot entry);
    Shown shown() const;

    // The texts the row shows, worked out from an entry.
    static QString titleText(const CreatorSnapshot& entry);
    static QString statusText(const CreatorSnapshot& entry);
    static bool showsLiveColour(const CreatorSnapshot& entry);
    // The picture's link: the observation's, else the creator's; empty unless its scheme is https.
    static QString avatarLink(const CreatorSnapshot& entry);
    static QString helpText(const CreatorSnapshot& entry);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Only a detail line wraps, so only a row with one depends on its width.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showEntry(const CreatorSnapshot* before);
    void showAvatar();
    void placeAvatar();

    CreatorSnapshot m_entry;
    AvatarLoader& m_avatars;
    AvatarView* m_avatar = nullptr;
    QString m_avatarLink;
};

} // namespace skyvane
