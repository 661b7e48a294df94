/*
 * Puts a default into the process environment, leaving any value already there, even an empty one.
 */
#include "SkyvaneApp/Shell/DisplayConnection.h"

#include <QByteArray>
#include <QtGlobal>

namespace skyvane {

void prepareDisplayConnection() {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
}

} // namespace skyvane
