/*
 * Builds a real AppModel with its AppWindows over fakes, so that tests can drive the windows
 * without the network or the desktop. The constructor fills the model's services, then the window
 * services, hands the windows over to the model and pumps events until the Twitch state has
 * settled. The notification fake answers through the Qt event queue, so its results show up only
 * once waitUntil or another event loop has run. The remaining functions search a widget tree by
 * visible text or by position.
 */
#include "tests/SkyvaneApp/Windows/WindowsHarness.h"

#include "SkyvaneApp/AppModel/LoopTimer.h"
#include "SkyvaneApp/Desktop/LoginItem.h"
#include "SkyvaneApp/Desktop/NotificationCenter.h"
#include "tests/support/QtApplicationEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

namespace skyvane::test {

namespace {

// The variable exists to make the registration run during static initialisation, ahead of main.
// Googletest takes ownership of the environment and deletes it.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment("SkyvaneWindowsTests"));

// Discards the callback unrun, so no scheduled pass can change the state between two expectations
// of a test.
class IdleLoopTimer : public LoopTimer {
public:
    void schedule(double, std::function<void()>) override {}
    void cancel() override {}
};

// Grants every authorisation request, later on the GUI thread; delivers every alert.
class GrantingNotificationCenter : public NotificationCenter {
public:
    void setDelegate(NotificationCenterDelegate*) override {}
    void requestAuthorization(AuthorizationHandler handler) override {
        // Queued, so the handler runs only after this call has returned; the lambda holds its own
        // copy of the handler, which therefore outlives the call.
        QMetaObject::invokeMethod(
            qApp,
            [handler] {
                handler({Authorization::Outcome::granted, {}});
            },
            Qt::QueuedConnection);
    }
    void add(const NotificationRequest&, CompletionHandler completion) override {
        QMetaObject::invokeMethod(
            qApp, [completion] { completion(std::nullopt); }, Qt::QueuedConnection);
    }
};

// The model holds the item, so the flag is shared: what the item writes, the harness reads back in
// loginItemRegistered.
class FlagLoginItem : public LoginItem {
public:
    explicit FlagLoginItem(std::shared_ptr<bool> registered) : m_registered(std::move(registered)) {}
    Status status() const override { return *m_registered ? Status::enabled : Status::notRegistered; }
    void registerItem() override { *m_registered = true; }
    void unregisterItem() override { *m_registered = false; }

private:
    std::shared_ptr<bool> m_registered;
};

} // namespace

ModelOptions options(bool developerTools, std::string builtInClientID, bool twitchItemStored) {
    ModelOptions o;
    o.developerTools = developerTools;
    o.builtInClientID = std::move(builtInClientID);
    o.twitchItemStored = twitchItemStored;
    return o;
}

void clearSettings() {
    QSettings settings(QStringLiteral("Mossgate Applications"), QStringLiteral("Skyvane"));
    settings.clear();
    // Writes the removal out at once; stored settings outlive the object and would otherwise leak
    // from one test into the next.
    settings.sync();
}

WindowsHarness::WindowsHarness(ModelOptions options) {
    // Has to come before the model is built, because the start-up check awaited below looks for
    // this item.
    if (options.twitchItemStored)
        secrets->write(AppModel::kVaultService, "twitch", R"({"clientID":"c","accessToken":"t"})");
    AppModel::Services model;
    model.dataDirectory = m_data.path();
    model.secrets = secrets;
    model.http = http;
    model.readPage = [](const std::string&, Platform, std::stop_token) -> std::string {
        throw std::runtime_error("no page reads in these tests");
    };
    model.notifications = std::make_shared<GrantingNotificationCenter>();
    model.loginItem = std::make_shared<FlagLoginItem>(m_loginRegistered);
    model.urlOpener = opener;
    model.loopTimer = std::make_shared<IdleLoopTimer>();
    model.arguments = {"SkyvaneApp"};
    if (options.developerTools)
        model.arguments.push_back("--developer-tools");
    model.builtInTwitchClientID = options.builtInClientID;
    m_model = std::make_unique<AppModel>(std::move(model));

    services.opener = opener;
    services.streamDeck = streamDeck;
    // Only names a path inside the temporary directory; nothing here creates the file.
    services.pluginPackage = QString::fromStdString((m_data.path() / "Skyvane.streamDeckPlugin").string());
    services.developerTools = options.developerTools;
    // Captures this, so the harness must stay at one address. Its declared destructor and its
    // unique_ptr member rule out moves and copies.
    services.quit = [this] { ++quits; };
    auto windows = std::make_unique<AppWindows>(*m_model, services);
    // Taken before the move below: the model becomes the owner, and this pointer is valid only as
    // long as the model keeps its presenter.
    m_windows = windows.get();
    m_model->setWindowPresenter(std::move(windows));
    // The start-up check of the Twitch item has come back.
    waitUntil([this, expected = options.twitchItemStored] { return m_model->twitchConnected() == expected; });
}

WindowsHarness::~WindowsHarness() {
    // Ends the model while the other members, such as the quit counter and the data directory,
    // still exist.
    m_model.reset();
}

bool WindowsHarness::loginItemRegistered() const {
    return *m_loginRegistered;
}

bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested first, so one that already holds returns without running any event.
    // Each round then handles events for up to 20 ms and sleeps 2 ms, which leaves worker threads
    // time to get on.
    while (!condition()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QAbstractButton* buttonNamed(QWidget* root, const QString& text) {
    QAbstractButton* found = nullptr;
    int count = 0;
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (button->text() == text) {
            found = button;
            ++count;
        }
    // Counts every match instead of stopping at the first, so a duplicate text can't lead to a
    // click on the wrong button. EXPECT lets the test go on, so the caller must be ready for null.
    EXPECT_EQ(count, 1) << "buttons reading " << text.toStdString();
    return count == 1 ? found : nullptr;
}

bool hasButton(QWidget* root, const QString& text) {
    // Searches the whole object tree, hidden buttons included.
    const auto buttons = root->findChildren<QAbstractButton*>();
    return std::any_of(buttons.begin(), buttons.end(), [&](auto* b) { return b->text() == text; });
}

std::vector<QString> sectionTitles(QWidget* root) {
    std::vector<QGroupBox*> boxes;
    for (auto* box : root->findChildren<QGroupBox*>()) {
        bool nested = false;
        // The walk ends below root, so root may itself be a group box without making its sections
        // count as nested.
        for (QWidget* up = box->parentWidget(); up && up != root; up = up->parentWidget())
            nested = nested || qobject_cast<QGroupBox*>(up);
        if (!nested)
            boxes.push_back(box);
    }
    // Positions are mapped to root because y() is relative to the direct parent: a box at 10 in a
    // panel at 200 sorts as 210, after a box at 50. Equal heights keep the order of the search.
    std::stable_sort(boxes.begin(), boxes.end(), [root](QGroupBox* a, QGroupBox* b) {
        return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
    });
    std::vector<QString> titles;
    for (auto* box : boxes)
        titles.push_back(box->title());
    return titles;
}

std::vector<QString> labelTexts(QWidget* root) {
    std::vector<QString> texts;
    for (auto* label : root->findChildren<QLabel*>())
        texts.push_back(label->text());
    return texts;
}

bool hasLabel(QWidget* root, const QString& text) {
    const auto texts = labelTexts(root);
    // Compares the complete text as it was set, any markup included.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace skyvane::test
