#pragma once

#include "SkyvaneApp/Desktop/FreedesktopNotificationCenter.h"
#include "SkyvaneApp/Desktop/LibsecretStore.h"
#include "tests/SkyvaneApp/AppModelState/AppModelHarness.h"
#include "tests/SkyvaneApp/Desktop/BusTestSupport.h"
#include "tests/SkyvaneApp/Desktop/TestNotificationServer.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace skyvane::test {

// A model over the real Secret Service and the real notification center, which talks to the test
// notification server; the center keeps its alerts in the model's data folder.
class DesktopModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApp(); }
    void SetUp() override {
        h.secretStore = keyring;
        for (const char* account : {"twitch", "kick", "youtube", "whatnot"})
            keyring->remove(kService, account);
        makeCenter();
    }
    void TearDown() override { h.stop(); }

    void makeCenter() {
        center = std::make_shared<FreedesktopNotificationCenter>(
            QDBusConnection::sessionBus(),
            FreedesktopNotificationCenter::Options{.callTimeoutMs = timeoutMs,
                                                   .deliveredFile = h.dir.path() / "notifications.json",
                                                   .now = {},
                                                   .imagePath = {}});
        h.notifications = center;
    }
    // The app quits and starts again over the same folder and keyring.
    AppModel& restart() {
        h.stop();
        center.reset();
        makeCenter();
        return h.start();
    }
    static void enableAlerts(bool on = true) {
        QSettings settings("Mossgate Applications", "Skyvane");
        settings.setValue("notificationsEnabled", on);
        settings.sync();
    }

    int timeoutMs = 3000;
    std::unique_ptr<TestNotificationServer> server = std::make_unique<TestNotificationServer>();
    std::shared_ptr<LibsecretStore> keyring = std::make_shared<LibsecretStore>();
    Harness h;
    std::shared_ptr<FreedesktopNotificationCenter> center;
};

} // namespace skyvane::test
