/*
 * Checks how DesktopReducedMotion reads and follows the desktop's animation settings, using a fake
 * settings portal on the session bus. startPortal exports a PortalSettings table on a BusPeer's
 * thread and takes the portal's name; a DesktopReducedMotion built after that reads from it. Later
 * changes are sent by announce as signals, which leave the table as it was. Waiting is a fixed run
 * of the event loop where nothing marks the end, and waitUntil where a count of changes can be
 * watched.
 */
#include "SkyvaneApp/Desktop/DesktopReducedMotion.h"

#include "tests/SkyvaneApp/Desktop/BusTestSupport.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>
#include <QMutex>
#include <gtest/gtest.h>
#include <optional>

namespace skyvane::test {

// The Settings interface of a desktop portal, answering from a table of settings; an unknown
// setting fails as the portal's does. Answers on its peer's thread.
class PortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit PortalSettings(QMap<QString, QVariant> values) : m_values(std::move(values)) {}

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        QMutexLocker lock(&m_mutex);
        // The table is keyed by group and key joined with one space, as kGnome and kKde are
        // written.
        const auto found = m_values.constFind(group + QLatin1Char(' ') + key);
        if (found == m_values.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            // The error reply has already been sent; QtDBus does not send this value as well.
            return {};
        }
        // Read's answer: a variant holding the value's variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
    }

private:
    QMutex m_mutex;
    QMap<QString, QVariant> m_values;
};

namespace {

// Lets the event loop run for `ms`, long enough for a bus round trip.
void runFor(int ms) {
    const QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

const QString kGnome = QStringLiteral("org.gnome.desktop.interface enable-animations");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE AnimationDurationFactor");

class DesktopReducedMotionTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApp(); }

    void startPortal(QMap<QString, QVariant> values) {
        portal = std::make_unique<BusPeer>(QStringLiteral("portal"));
        portal->exportObject(DesktopReducedMotion::kPortalPath, new PortalSettings(std::move(values)),
                             QDBusConnection::ExportAllSlots);
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(portal->own(DesktopReducedMotion::kPortalService));
    }
    // Reads the setting as the app does at start, once the portal has answered both reads.
    bool readAtStart() {
        DesktopReducedMotion motion;
        drainPostedEvents();
        // No signal tells that the reads are over when the answer stays false, so a fixed time is
        // allowed for them.
        runFor(300);
        return motion.reduced();
    }
    void announce(const QString& group, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopReducedMotion::kPortalPath,
                                                         DesktopReducedMotion::kSettingsInterface,
                                                         QStringLiteral("SettingChanged"));
        // One variant layer around the value, where Read's answer has two.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        portal->sendRouted(signal);
    }

    std::unique_ptr<BusPeer> portal;
};

TEST_F(DesktopReducedMotionTest, ReadsTheDesktopsSettingAtStart) {
    // Either desktop alone can ask for reduced motion: GNOME on with KDE 0 gives true. A value
    // that cannot be used, such as "fast" for KDE or the text "false" for GNOME, leaves animations
    // on, while the text "0" does count for KDE.
    const struct {
        const char* name;
        QMap<QString, QVariant> values;
        bool reduced;
    } cases[] = {
        {"nothing set", {}, false},
        {"GNOME animations off", {{kGnome, false}}, true},
        {"GNOME animations on", {{kGnome, true}}, false},
        {"KDE factor 0", {{kKde, 0.0}}, true},
        {"KDE factor 0 as text", {{kKde, QStringLiteral("0")}}, true},
        {"KDE factor 1", {{kKde, 1.0}}, false},
        {"KDE factor not a number", {{kKde, QStringLiteral("fast")}}, false},
        {"GNOME on, KDE 0", {{kGnome, true}, {kKde, 0.0}}, true},
        {"GNOME key of the wrong type", {{kGnome, QStringLiteral("false")}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startPortal(c.values);
        EXPECT_EQ(readAtStart(), c.reduced);
        // Must go before the next case: startPortal builds the new peer before the assignment
        // destroys the old one, and both use the connection name "portal", so the old peer's
        // destructor would disconnect the new one.
        portal.reset();
    }
}

TEST_F(DesktopReducedMotionTest, WithoutAPortalAnimationsStayOn) {
    EXPECT_FALSE(readAtStart());
}

TEST_F(DesktopReducedMotionTest, FollowsTheDesktopsChanges) {
    startPortal({{kGnome, true}});
    DesktopReducedMotion motion;
    int changes = 0;
    // Connected before the first answers are handled, so the later wait for exactly 1 also shows
    // that a start with animations on raises no change.
    QObject::connect(&motion, &DesktopReducedMotion::changed, [&changes] { ++changes; });
    runFor(300);
    ASSERT_FALSE(motion.reduced());

    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_TRUE(motion.reduced());
    // An unrelated key must not count. If it did, the wait for 2 would end with reduced() still
    // true, or be stepped over.
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("gtk-theme"),
             QStringLiteral("Adwaita"));
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
    EXPECT_FALSE(motion.reduced());
    announce(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), 0.0);
    ASSERT_TRUE(waitUntil([&] { return changes == 3; }));
    EXPECT_TRUE(motion.reduced());
}

} // namespace
} // namespace skyvane::test

#include "DesktopReducedMotionTest.moc"
