/*
 * Finds a desktop entry in the XDG data folders and starts it, through gio when that is on PATH.
 * Otherwise, if the caller allows it, the entry's Exec value is read, its string escapes are
 * undone, the result is split into words and field codes are removed, in that order. A failure at
 * any of these steps ends as an empty argument list, and nothing is started.
 */
#include "SkyvaneShared/Xdg/DesktopEntry.h"

#include "SkyvaneShared/Xdg/XdgDataFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace skyvane {

namespace {

// The first of two unescaping layers; splitExec is the second. Four backslashes inside quotes
// become two here and one there, while a backslash before a quote passes through unchanged for
// splitExec. A lone backslash at the end is kept.
QString unescapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += value[i];
            continue;
        }
        const QChar c = value[++i];
        if (c == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (c == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (c == QLatin1Char('\\'))
            out += c;
        else
            out += QLatin1Char('\\') + QString(c); // left for the Exec quoting rules
    }
    return out;
}

// Splits on blanks outside double quotes; inside them a backslash escapes the next character.
std::optional<QStringList> splitExec(const QString& exec) {
    QStringList words;
    QString word;
    bool quoted = false, inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('"')) {
            // Setting inWord here keeps an empty pair of quotes as an empty argument. Quotes do
            // not end a word: a"b c"d is the single word ab cd.
            quoted = inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

// Removes field codes from one word; a word that is only a field code goes away.
std::optional<QString> stripFieldCodes(const QString& word) {
    QString out;
    bool hadCode = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] != QLatin1Char('%') || i + 1 >= word.size()) {
            out += word[i];
            continue;
        }
        const QChar code = word[++i];
        if (code == QLatin1Char('%'))
            out += code;
        else
            hadCode = true;
    }
    // Drops %U but keeps a quoted empty argument, which had no code; --name=%c becomes --name=.
    if (hadCode && out.isEmpty())
        return std::nullopt;
    return out;
}

// The Exec value of the [Desktop Entry] group, its string escapes undone.
QString execValue(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Every group header switches this on or off, so the Exec lines of other groups, such as a
        // desktop action's, are passed over.
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.startsWith(QStringLiteral("Exec=")))
            return unescapeValue(line.mid(5));
    }
    return {};
}

} // namespace

// Splitting comes before stripping, so removing a code cannot move a word boundary.
QStringList parseExecLine(const QString& exec) {
    const auto words = splitExec(exec);
    if (!words)
        return {};
    QStringList args;
    for (const QString& word : *words)
        if (auto stripped = stripFieldCodes(word))
            args << *stripped;
    return args;
}

std::optional<QString> findDesktopEntry(const QStringList& names) {
    for (const QString& folder : xdgDataFolders())
        for (const QString& name : names) {
            const QString path = folder + QStringLiteral("/applications/") + name;
            if (QFileInfo(path).isFile())
                return path;
        }
    return std::nullopt;
}

bool launchDesktopEntry(const QString& path, WithoutGio withoutGio) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    // Once gio is found, withoutGio no longer matters, and true means that gio itself started.
    if (!gio.isEmpty())
        return QProcess::startDetached(gio, {QStringLiteral("launch"), path});
    if (withoutGio == WithoutGio::fail)
        return false;
    const QStringList args = parseExecLine(execValue(path));
    // Covers an unreadable file, a missing Exec line and an unclosed quote, and guards first()
    // below.
    if (args.isEmpty())
        return false;
    return QProcess::startDetached(args.first(), args.mid(1));
}

} // namespace skyvane
