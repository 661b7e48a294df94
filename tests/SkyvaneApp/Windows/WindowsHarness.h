#pragma once

#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Views/AppWindows.h"
#include "SkyvaneApp/Views/StreamDeckHost.h"
#include "tests/SkyvaneApp/Credentials/MemorySecretStore.h"
#include "tests/support/ScriptedTransport.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace skyvane::test {

// Records every link handed on; answers with `accept`.
class RecordingUrlOpener : public UrlOpener {
public:
    bool accept = true;
    std::vector<std::string> opened;
    bool open(const std::string& url) override {
        opened.push_back(url);
        return accept;
    }
};

// A host that is installed at `location` (or not) and records launches.
class FakeStreamDeckHost : public StreamDeckHost {
public:
    std::optional<QString> location;
    std::vector<QString> launched;
    std::optional<QString> locate() const override { return location; }
    bool launch(const QString& where) override {
        launched.push_back(where);
        return true;
    }
    QString name() const override { return QStringLiteral("Test Deck Host"); }
    QString downloadPage() const override { return QStringLiteral("https://deck-host.example/releases"); }
};

// A real AppModel over in-memory services whose loop never fires, with AppWindows installed.
struct ModelOptions {
    bool developerTools = false;
    std::string builtInClientID;
    bool twitchItemStored = false; // a "twitch" item exists before the model starts
};

ModelOptions options(bool developerTools = false, std::string builtInClientID = "",
                     bool twitchItemStored = false);

class WindowsHarness {
public:
    explicit WindowsHarness(ModelOptions options = {});
    ~WindowsHarness();

    AppModel& model() { return *m_model; }
    AppWindows& windows() { return *m_windows; }
    WindowServices services;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<ScriptedTransport> http = std::make_shared<ScriptedTransport>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<FakeStreamDeckHost> streamDeck = std::make_shared<FakeStreamDeckHost>();
    int quits = 0;
    bool loginItemRegistered() const;

private:
    TempDir m_data;
    std::unique_ptr<AppModel> m_model;
    AppWindows* m_windows = nullptr;
    std::shared_ptr<bool> m_loginRegistered = std::make_shared<bool>(false);
};

// Runs the event loop until `condition` holds; false when it never did within a generous limit.
bool waitUntil(const std::function<bool()>& condition);

// The child button whose text is exactly `text`; fails the test when there is none or several.
QAbstractButton* buttonNamed(QWidget* root, const QString& text);
// Whether any child button reads `text`.
bool hasButton(QWidget* root, const QString& text);
// The titles of the non-nested group boxes under `root`, in layout order; untitled ones as "".
std::vector<QString> sectionTitles(QWidget* root);
// Every label text under `root`, in creation order.
std::vector<QString> labelTexts(QWidget* root);
bool hasLabel(QWidget* root, const QString& text);

void clearSettings();

} // namespace skyvane::test
