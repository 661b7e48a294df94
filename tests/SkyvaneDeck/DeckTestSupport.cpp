/*
 * Gives the deck tests an application object, a wait that keeps Qt's events moving, and ready-made
 * creators and PNG bytes.
 */
#include "tests/SkyvaneDeck/DeckTestSupport.h"

#include "SkyvaneCore/base/Uuid.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <stdexcept>

namespace skyvane::test {

void ensureGuiApp() {
    if (QCoreApplication::instance())
        return;
    // QGuiApplication refers to argc and argv for as long as it exists, so these are static and
    // not locals.
    static int argc = 1;
    static char name[] = "SkyvaneDeckTests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives for the whole test program
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is checked before the clock, so one that already holds succeeds even with
        // a timeout of 0.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

CreatorSnapshot entry(const std::string& id, Platform platform, const std::string& handle,
                      const std::string& name, LiveState state, TimePoint checkedAt, double ttl) {
    const auto uuid = Uuid::parse(id);
    // A mistyped id stops the test here instead of ending up as a wrong creator in a state file.
    if (!uuid)
        throw std::invalid_argument("bad test UUID " + id);
    Creator creator;
    creator.id = *uuid;
    creator.platform = platform;
    creator.handle = handle;
    creator.name = name;
    return {creator, Observation::make(state, checkedAt, ttl)};
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

} // namespace skyvane::test
