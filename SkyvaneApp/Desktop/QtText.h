#pragma once

#include <QString>
#include <string_view>

namespace skyvane {

// UTF-8 text from the core as a QString.
inline QString toQString(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace skyvane
