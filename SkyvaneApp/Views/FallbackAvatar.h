#pragma once

#include <QPixmap>

namespace skyvane {

// The picture shown for a creator without a loaded avatar: the app's fallback image when its
// resources carry one, otherwise a grey disc drawn here. Both are dark enough that a white initial
// over them reads. Never null.
struct FallbackAvatar {
    static QPixmap picture(int size);
    static QPixmap drawn(int size);
};

} // namespace skyvane
