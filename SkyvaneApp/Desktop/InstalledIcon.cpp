#include "SkyvaneApp/Desktop/InstalledIcon.h"

#include "SkyvaneShared/Xdg/XdgDataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace skyvane {

namespace {

// Big enough for any server's picture, not so big that every alert costs a large decode.
constexpr int kSizes[] = {128, 256, 64, 512, 48, 32, 24, 22, 16};

} // namespace

QString InstalledIcon::find(const QString& binaryDir, const QStringList& dataDirs) {
    QStringList folders;
    if (!binaryDir.isEmpty())
        folders << QDir(binaryDir).absoluteFilePath(QStringLiteral("../share"));
    folders << dataDirs;
    for (const QString& folder : folders) {
        if (folder.isEmpty() || QDir::isRelativePath(folder))
            continue; // a relative data folder means nothing here (and XDG says to ignore it)
        for (const int size : kSizes) {
            const QFileInfo file(QStringLiteral("%1/icons/hicolor/%2x%2/apps/%3.png")
                                     .arg(folder)
                                     .arg(size)
                                     .arg(QLatin1String(kName)));
            if (file.isFile() && file.isReadable())
                return QDir::cleanPath(file.absoluteFilePath());
        }
    }
    return {};
}

QString InstalledIcon::find() {
    return find(QCoreApplication::applicationDirPath(), xdgDataFolders());
}

} // namespace skyvane
