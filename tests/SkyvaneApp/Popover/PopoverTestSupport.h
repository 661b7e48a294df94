#pragma once

#include "SkyvaneApp/Views/TrackerSource.h"
#include "SkyvaneCore/http/HTTPTransport.h"
#include "SkyvaneCore/model/CreatorSnapshot.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace skyvane {
class TrackerView;
}

namespace skyvane::test {

// A tracker source whose reads are public fields and whose actions are recorded.
class FakeTrackerSource : public TrackerSource {
public:
    struct Added {
        Platform platform;
        QString handle;
        QString name;
        AddDone done;
    };

    int live = 0;
    bool isRefreshing = false;
    std::vector<CreatorSnapshot> creators;
    QString text; // null: no message
    QString clientID;
    bool connected = false;
    bool isConnecting = false;
    QString connection = QStringLiteral("");
    std::set<Platform> available{Platform::whatnot};
    QString loadProblem_; // null: the saved creators were read
    int checksAgain = 0;

    int refreshes = 0;
    int settingsShown = 0;
    int dismissals = 0;
    std::vector<std::string> opened, toggled, removed; // creator names; removed: ids
    std::vector<QString> connectCalls;
    std::vector<Added> adds;

    int liveCount() const override { return live; }
    bool refreshing() const override { return isRefreshing; }
    std::vector<CreatorSnapshot> sortedCreators() const override { return creators; }
    QString message() const override { return text; }
    QString twitchClientID() const override { return clientID; }
    bool twitchConnected() const override { return connected; }
    bool connecting() const override { return isConnecting; }
    QString connectionMessage() const override { return connection; }
    bool platformAvailable(Platform p) const override { return available.count(p) > 0; }
    QString loadProblem() const override { return loadProblem_; }

    void refresh() override { ++refreshes; }
    void showSettings() override { ++settingsShown; }
    void open(const CreatorSnapshot& e) override { opened.push_back(e.creator.name); }
    void toggleNotifications(const CreatorSnapshot& e) override { toggled.push_back(e.creator.name); }
    void remove(const Uuid& id) override { removed.push_back(id.string()); }
    void dismissMessage() override {
        ++dismissals;
        text = QString();
        emit messageChanged();
    }
    void connectTwitch(const QString& id) override { connectCalls.push_back(id); }
    void checkAgain() override { ++checksAgain; }
    void add(Platform p, const QString& h, const QString& n, AddDone done) override {
        adds.push_back({p, h, n, std::move(done)});
    }
};

// An HTTP transport answering every request through `answer`, recording the links asked for.
class FunctionTransport : public HTTPTransport {
public:
    std::function<HTTPReply(const HTTPRequest&)> answer;
    HTTPReply send(const HTTPRequest& request, std::stop_token) const override;
    std::vector<std::string> urls() const;

private:
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_urls;
};

// A tracker view over `source` whose avatars all fail (404) and whose opener opens nothing.
std::unique_ptr<TrackerView> makeTrackerView(std::unique_ptr<FakeTrackerSource> source);

// A creator entry for the rows.
CreatorSnapshot entry(const std::string& name, Platform platform, LiveState state, bool notifications = true);
// PNG bytes of a square picture in one colour.
std::string pngBytes(int side);
// Every label's text in `root`, and whether each shows plain text only.
std::vector<QString> labelTexts(const QWidget& root);
bool allLabelsPlain(const QWidget& root);
// Runs queued calls and pending deletions.
void drainEvents();

} // namespace skyvane::test
