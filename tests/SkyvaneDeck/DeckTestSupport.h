#pragma once

#include "SkyvaneCore/model/Snapshot.h"

#include <QByteArray>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace skyvane::test {

// The process's one QGuiApplication (offscreen), created on first use.
void ensureGuiApp();

// Runs the event loop until `done` holds or `timeoutMs` passes; returns done().
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// A creator with a fixed identity and the given observation, for state files.
CreatorSnapshot entry(const std::string& id, Platform platform, const std::string& handle,
                      const std::string& name, LiveState state, TimePoint checkedAt, double ttl = 300);

// PNG bytes of a plain image of one colour.
QByteArray pngOf(const QImage& image);

} // namespace skyvane::test
