#pragma once

#include "SkyvaneCore/base/Time.h"

#include <QLocale>
#include <QString>
#include <QTime>

namespace skyvane {

// A clock time as the user reads it at a glance: hours and minutes in the locale's own short form,
// its seconds left out where that form has them (the C locale's short form is "HH:mm:ss").
QString shortTime(const QTime& time, const QLocale& locale = QLocale());
// The same for a moment, at the computer's local time.
QString shortLocalTime(TimePoint at, const QLocale& locale = QLocale());

// A time pattern (QLocale's notation) with its seconds and the separator before them taken out;
// quoted text stays as written.
QString withoutSeconds(const QString& format);

} // namespace skyvane
