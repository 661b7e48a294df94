#include "SkyvaneApp/Desktop/ShortTime.h"

#include <QDateTime>

namespace skyvane {

QString withoutSeconds(const QString& format) {
    QString out;
    out.reserve(format.size());
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != QLatin1Char('s')) {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('s'))
            ++i;
        // The separator that led to the seconds goes with them ("HH:mm:ss", "H.mm.ss").
        while (!out.isEmpty() && !out.back().isLetter() && out.back() != QLatin1Char('\''))
            out.chop(1);
        // What follows the seconds (" AP") is kept, with one space if it was spaced before.
        if (i + 1 < format.size() && format.at(i + 1).isSpace()) {
            out += QLatin1Char(' ');
            ++i;
        }
    }
    return out.trimmed();
}

QString shortTime(const QTime& time, const QLocale& locale) {
    return locale.toString(time, withoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
}

QString shortLocalTime(TimePoint at, const QLocale& locale) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return shortTime(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().time(), locale);
}

} // namespace skyvane
