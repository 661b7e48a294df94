/*
 * Builds a TrackerView that reaches neither the network nor a browser, and supplies the sample
 * entries, pictures and label checks for the tests. makeTrackerView joins the caller's source to a
 * transport that answers 404 and an opener that refuses, with avatar work run at once on the
 * calling thread. drainEvents delivers what the widgets have posted, so tests need no running
 * event loop.
 */
#include "tests/SkyvaneApp/Popover/PopoverTestSupport.h"

#include "SkyvaneApp/Desktop/UrlOpener.h"
#include "SkyvaneApp/Views/AvatarLoader.h"
#include "SkyvaneApp/Views/TrackerView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <memory>

namespace skyvane::test {

namespace {

class NoOpener : public UrlOpener {
public:
    bool open(const std::string&) override { return false; }
};

} // namespace

std::unique_ptr<TrackerView> makeTrackerView(std::unique_ptr<FakeTrackerSource> source) {
    auto http = std::make_shared<FunctionTransport>();
    http->answer = [](const HTTPRequest&) { return HTTPReply::make("", 404, {}); };
    auto avatars = std::make_unique<AvatarLoader>(http, [](std::function<void()> task) { task(); });
    return std::make_unique<TrackerView>(std::move(source), std::move(avatars), std::make_shared<NoOpener>());
}

HTTPReply FunctionTransport::send(const HTTPRequest& request, std::stop_token) const {
    {
        // The lock covers the recording alone. `answer` runs after it is released, so it may call
        // urls() without a deadlock.
        std::lock_guard lock(m_mutex);
        m_urls.push_back(request.url);
    }
    return answer(request);
}

std::vector<std::string> FunctionTransport::urls() const {
    std::lock_guard lock(m_mutex);
    return m_urls;
}

CreatorSnapshot entry(const std::string& name, Platform platform, LiveState state, bool notifications) {
    CreatorSnapshot e;
    // A fresh id makes two entries with the same name different creators; to change an entry, a
    // test edits and republishes its copy.
    e.creator.id = Uuid::random();
    e.creator.platform = platform;
    e.creator.handle = "handle";
    e.creator.name = name;
    e.creator.notifications = notifications;
    e.observation = Observation::make(state, fromEpochSeconds(1'800'000'000), 180);
    return e;
}

std::string pngBytes(int side) {
    QImage image(side, side, QImage::Format_Grayscale8); // small in memory even when large
    image.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::vector<QString> labelTexts(const QWidget& root) {
    std::vector<QString> texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        texts.push_back(label->text());
    return texts;
}

bool allLabelsPlain(const QWidget& root) {
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->textFormat() != Qt::PlainText && !label->text().isEmpty())
            return false;
    return true;
}

void drainEvents() {
    QCoreApplication::sendPostedEvents();
    // Outside an event loop the call above leaves deleteLater() objects alone, so their deletion
    // is asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace skyvane::test
