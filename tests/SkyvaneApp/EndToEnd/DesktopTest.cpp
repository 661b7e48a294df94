// The built app on a desktop of its own (with-desktop: Xvfb, an XEmbed tray, a private bus),
// driven as a user would with real pointer events (xdotool), never through its code.
#include "SkyvaneCore/model/Creator.h"
#include "SkyvaneCore/model/SavedTracking.h"
#include "SkyvaneCore/store/DataFolderLock.h"
#include "SkyvaneCore/store/TrackingStore.h"
#include "tests/support/QtApplicationEnvironment.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QProcess>
#include <QRect>
#include <QThread>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace skyvane::test {
namespace {

namespace fs = std::filesystem;

const QRect kScreen(0, 0, 1366, 768);
constexpr int kScreenMargin = 8;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment("SkyvaneEndToEndTests"));

// Runs `program` to its end and gives its standard output.
QString run(const QString& program, const QStringList& arguments, int* status = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30'000);
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Window {
    QString id;
    QString name;
    QRect rect; // on the screen
};

// The app's windows that are on screen now.
std::vector<Window> appWindows() {
    std::vector<Window> windows;
    const QString ids = run("xdotool", {"search", "--onlyvisible", "--class", "Skyvane"});
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
        Window w{id, run("xdotool", {"getwindowname", id}).trimmed(), {}};
        int x = 0, y = 0, width = 0, height = 0;
        for (const QString& line : run("xdotool", {"getwindowgeometry", "--shell", id}).split('\n')) {
            const int value = line.section('=', 1).toInt();
            if (line.startsWith("X="))
                x = value;
            else if (line.startsWith("Y="))
                y = value;
            else if (line.startsWith("WIDTH="))
                width = value;
            else if (line.startsWith("HEIGHT="))
                height = value;
        }
        w.rect = QRect(x, y, width, height);
        windows.push_back(w);
    }
    return windows;
}

// Lets the event loop run until `found` gives a value, for up to `seconds`.
template <class T>
std::optional<T> waitFor(const std::function<std::optional<T>()>& found, double seconds = 15) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        if (auto value = found())
            return value;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return found();
}

std::vector<Window> trayIcons() {
    std::vector<Window> icons;
    for (const Window& w : appWindows())
        if (w.rect.width() <= 64 && w.rect.height() <= 64 && w.rect.bottom() >= kScreen.bottom() - 40)
            icons.push_back(w);
    return icons;
}

std::optional<Window> windowNamed(const QString& name, int minWidth = 300) {
    for (const Window& w : appWindows())
        if (w.name == name && w.rect.width() >= minWidth)
            return w;
    return std::nullopt;
}

std::optional<Window> popover() {
    return windowNamed("Skyvane");
}

void click(const QPoint& at) {
    run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// A window of another program's kind: takes the focus when clicked, as windows do, and counts
// the presses that reach it.
class ClickTarget : public QWidget {
public:
    int presses = 0;
    ClickTarget() {
        setWindowTitle("Another application");
        setGeometry(40, 40, 400, 300);
    }

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class DesktopTest : public ::testing::Test {
protected:
    TempDir dirs;
    std::unique_ptr<QProcess> app;

    ~DesktopTest() override {
        if (app) {
            app->terminate();
            if (!app->waitForFinished(10'000))
                app->kill();
            app->waitForFinished();
        }
        waitFor<bool>([] { return trayIcons().empty() ? std::optional<bool>(true) : std::nullopt; }, 10);
    }

    fs::path data(const char* who = "first") const { return dirs.path() / who / "data"; }
    fs::path config(const char* who = "first") const { return dirs.path() / who / "config"; }

    // A user who has been through the welcome window, with `creators` profile-only creators.
    void seed(int creators) {
        fs::create_directories(config() / "Mossgate Applications");
        std::ofstream(config() / "Mossgate Applications" / "Skyvane.conf")
            << "[General]\nhasOpenedSkyvane=true\n";
        SavedTracking saved;
        for (int i = 0; i < creators; ++i)
            saved.creators.push_back(Creator::create(Uuid::random(), Platform::poshmark,
                                                     "closet" + std::to_string(i),
                                                     "Closet " + std::to_string(i), true));
        TrackingStore(data() / "Mossgate Applications" / "Skyvane").save(saved);
    }

    enum class Bus { session, none };

    // `Bus::none`: as on a desktop without a session bus; its standard error is kept to be read.
    std::unique_ptr<QProcess> start(const QStringList& arguments, const char* who = "first",
                                    Bus bus = Bus::session) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", QString::fromStdString(data(who).string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(config(who).string()));
        if (bus == Bus::none)
            env.insert("DBUS_SESSION_BUS_ADDRESS",
                       QString::fromStdString("unix:path=" + (dirs.path() / "no-bus").string()));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(bus == Bus::none ? QProcess::SeparateChannels
                                                        : QProcess::ForwardedErrorChannel);
        process->start(SKYVANE_APP, arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    fs::path dataFolder() const { return data() / "Mossgate Applications" / "Skyvane"; }

    // Every entry of the data folder with its kind, permissions, time and bytes.
    std::map<std::string, std::string> folderAsItIs() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(dataFolder())) {
            const auto status = fs::symlink_status(entry.path());
            std::string shown = std::to_string(static_cast<int>(status.type())) + " " +
                                std::to_string(static_cast<int>(status.permissions())) + " " +
                                std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
            if (fs::is_regular_file(status)) {
                std::ifstream in(entry.path(), std::ios::binary);
                shown += " " + std::string((std::istreambuf_iterator<char>(in)), {});
            }
            entries[entry.path().lexically_relative(dataFolder()).string()] = shown;
        }
        return entries;
    }

    // The first copy, up with its tray icon.
    Window startFirst(const QStringList& arguments = {}, Bus bus = Bus::session) {
        app = start(arguments, "first", bus);
        const auto icon = waitFor<Window>([] {
            const auto icons = trayIcons();
            return icons.empty() ? std::nullopt : std::optional<Window>(icons.front());
        });
        EXPECT_TRUE(icon.has_value()) << "no tray icon";
        return icon.value_or(Window{});
    }
};

TEST_F(DesktopTest, TrayIconOpensAPopoverThatFitsTheScreenAndLetsAnOutsideClickThrough) {
    seed(6);
    const Window icon = startFirst();
    ASSERT_FALSE(icon.id.isEmpty());
    ClickTarget other;
    other.show();
    ASSERT_TRUE(waitFor<bool>([&] { return other.isVisible() ? std::optional<bool>(true) : std::nullopt; }));
    QApplication::processEvents();

    click(icon.rect.center());
    const auto shown = waitFor<Window>(popover);
    ASSERT_TRUE(shown.has_value()) << "the tray icon's click opens no popover";
    EXPECT_TRUE(kScreen.contains(shown->rect)) << "popover beyond the screen";

    // The form makes the column taller than the screen: the popover stays within it.
    std::optional<Window> grown;
    for (int fromBottom : {56, 50, 62, 44, 68, 40, 74}) {
        click(QPoint(shown->rect.left() + 36, shown->rect.bottom() - fromBottom));
        grown = waitFor<Window>(
            [&] {
                auto now = popover();
                return now && now->rect.height() != shown->rect.height() ? now : std::nullopt;
            },
            1.5);
        if (grown)
            break;
    }
    ASSERT_TRUE(grown.has_value()) << "\"Add creator\" did not open the form";
    EXPECT_TRUE(kScreen.contains(grown->rect)) << "popover beyond the screen";
    EXPECT_LE(grown->rect.height(), kScreen.height() - 2 * kScreenMargin);

    // A click on another application closes the popover and reaches that application.
    click(other.geometry().center());
    EXPECT_TRUE(waitFor<bool>([&] { return other.presses == 1 ? std::optional<bool>(true) : std::nullopt; }))
        << "the click never reached the other window";
    EXPECT_TRUE(waitFor<bool>([] { return popover() ? std::nullopt : std::optional<bool>(true); }))
        << "the popover stayed open";

    // The tray icon opens it again, and a click on it closes it. (A tray click just after a
    // dismissal counts as the dismissing click, so a user's pace is kept here.)
    waitFor<bool>([] { return std::nullopt; }, 0.6);
    click(icon.rect.center());
    ASSERT_TRUE(waitFor<Window>(popover).has_value());
    click(icon.rect.center());
    EXPECT_TRUE(waitFor<bool>([] { return popover() ? std::nullopt : std::optional<bool>(true); }));
}

TEST_F(DesktopTest, ALaterStartHandsOverToTheFirstAndTouchesNothing) {
    seed(1);
    startFirst();
    const struct {
        QStringList arguments;
        QString window;
    } launches[] = {
        {{"--show-settings"}, QString::fromUtf8("Skyvane \u2014 Settings")},
        {{"--show-onboarding"}, "Welcome to Skyvane"},
        {{}, "Skyvane"},
    };
    for (const auto& launch : launches) {
        SCOPED_TRACE(launch.window.toStdString());
        auto later = start(launch.arguments, "later");
        ASSERT_TRUE(later->waitForFinished(15'000)) << "the later start did not end";
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 0);
        // Its window opens in the first copy, titled exactly so.
        EXPECT_TRUE(waitFor<Window>([&] { return windowNamed(launch.window); }).has_value());
        EXPECT_EQ(trayIcons().size(), 1u);
        EXPECT_FALSE(fs::exists(data("later") / "Mossgate Applications")) << "the later start wrote files";
    }
    EXPECT_EQ(app->state(), QProcess::Running);
}

// Without a bus nothing hands a launch over: the data folder's lock alone keeps a second copy from
// writing its own watchlist over the first's.
TEST_F(DesktopTest, ACopyWithoutABusLeavesTheDataFolderToTheOneHoldingIt) {
    seed(2);
    const std::string tracking = readWholeFile(dataFolder() / "tracking.json");
    const auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        auto later = start({}, "first", Bus::none);
        ASSERT_TRUE(later->waitForFinished(15'000)) << "the second copy kept running";
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 1);
        EXPECT_TRUE(QString::fromUtf8(later->readAllStandardError())
                        .contains(QString::fromStdString(
                            "Skyvane: Another process is using the data folder “" + dataFolder().string() +
                            "”. Quit the copy that is running and start "
                            "Skyvane again.")))
            << "standard error does not say why";
    };

    // Held by another process that writes nothing: the refused copy changes not a byte or a time.
    {
        const DataFolderLock holder(dataFolder());
        const auto before = folderAsItIs();
        refused("held by another process");
        EXPECT_EQ(folderAsItIs(), before);
    }

    // Held by the app, on the bus or not: the first copy goes on and its watchlist stays whole.
    for (const Bus bus : {Bus::session, Bus::none}) {
        SCOPED_TRACE(bus == Bus::session ? "first on the bus" : "first without a bus");
        startFirst({}, bus);
        refused("held by the app");
        EXPECT_EQ(app->state(), QProcess::Running);
        EXPECT_EQ(trayIcons().size(), 1u);
        EXPECT_EQ(readWholeFile(dataFolder() / "tracking.json"), tracking);
        app->terminate();
        ASSERT_TRUE(app->waitForFinished(10'000));
        app.reset();
        waitFor<bool>([] { return trayIcons().empty() ? std::optional<bool>(true) : std::nullopt; }, 10);
    }
}

TEST_F(DesktopTest, ReturnOnTheWelcomeWindowsFocusedButtonSetsUpAlerts) {
    startFirst(); // a first run: the welcome window comes up
    const auto welcome = waitFor<Window>([] { return windowNamed("Welcome to Skyvane"); });
    ASSERT_TRUE(welcome.has_value()) << "no welcome window on a first run";
    run("xdotool", {"windowfocus", "--sync", welcome->id});
    ASSERT_TRUE(waitFor<bool>([&] {
        return run("xdotool", {"getwindowfocus"}).trimmed() == welcome->id ? std::optional<bool>(true)
                                                                           : std::nullopt;
    })) << "the welcome window never took the keyboard";
    waitFor<bool>([] { return std::nullopt; }, 0.5); // the window's own focus settles on its first control
    // The keyboard's focus starts on "Set up my alerts"; Return presses it, as Space does.
    run("xdotool", {"key", "Return"});
    EXPECT_TRUE(
        waitFor<Window>([] { return windowNamed(QString::fromUtf8("Skyvane \u2014 Settings")); }).has_value())
        << "Return on \"Set up my alerts\" opened no settings window";
    EXPECT_TRUE(waitFor<bool>([] {
        return windowNamed("Welcome to Skyvane") ? std::nullopt : std::optional<bool>(true);
    })) << "the welcome window stayed";
}

// The mappings of `pid` that name a file (shared memory with the display server among them).
std::vector<std::string> namedMappings(qint64 pid) {
    std::vector<std::string> names;
    std::ifstream maps(fs::path("/proc") / std::to_string(pid) / "maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, name;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, name);
        if (!name.empty() && name.find(".so") == std::string::npos && name.front() != '[')
            names.push_back(name);
    }
    return names;
}

// Each swap of the live pulse is one picture sent to the tray: the app shares no picture memory with
// the display server, whose reply it would otherwise wait for before every paint.
TEST_F(DesktopTest, LivePulseSwapsPicturesWithoutWaitingOnTheDisplayServer) {
    QProcess selfTest;
    selfTest.start(SKYVANE_APP, {"--status-animation-test"});
    ASSERT_TRUE(selfTest.waitForStarted(10'000));
    const qint64 pid = selfTest.processId();
    // The self-test pulses one live creator for its first seven seconds.
    ASSERT_TRUE(waitFor<bool>([] { return trayIcons().empty() ? std::nullopt : std::optional<bool>(true); }))
        << "the app showed no tray icon";
    QThread::msleep(1200); // three swaps: shared picture memory, once used, stays mapped
    const auto mappings = namedMappings(pid);
    ASSERT_FALSE(mappings.empty()) << "the self-test ended early";
    for (const std::string& name : mappings)
        EXPECT_EQ(name.find("memfd:xorg"), std::string::npos) << "picture memory shared with X: " << name;
    ASSERT_TRUE(selfTest.waitForFinished(90'000));
    EXPECT_EQ(selfTest.exitCode(), 0) << selfTest.readAllStandardOutput().toStdString();
}

TEST_F(DesktopTest, SelfTestPassesOnARealTray) {
    int status = -1;
    QProcess selfTest;
    selfTest.start(SKYVANE_APP, {"--status-animation-test"});
    ASSERT_TRUE(selfTest.waitForFinished(90'000));
    status = selfTest.exitStatus() == QProcess::NormalExit ? selfTest.exitCode() : -1;
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(selfTest.readAllStandardOutput(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(report.value("failures").toArray().toVariantList(), QVariantList())
        << QJsonDocument(report).toJson().toStdString();
    EXPECT_EQ(report.value("clicks").toInt(), 6);
    EXPECT_EQ(report.value("frames").toInt(), 4);
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace skyvane::test
