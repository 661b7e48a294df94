#pragma once

#include <QPixmap>

namespace skyvane {

// The picture shown for a creator without a loaded avatar: the app's fallback image when its
// resources carry one, otherwise a soft grey disc drawn here. Never null.
struct FallbackAvatar {
    static QPixmap picture(int size);
};

} // namespace skyvane
