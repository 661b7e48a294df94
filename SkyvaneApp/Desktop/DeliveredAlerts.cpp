/*
 * Remembers the request behind each shown alert in a hash and mirrors the hash to a JSON file when
 * a path is given. The constructor loads the file first; after that every change in memory is
 * followed by a save, which rewrites the file whole. m_keep gates that writing: load sets it only
 * if the file is absent or has the expected shape, so with no path, or with an unreadable file,
 * the hash lives in memory alone.
 */
#include "SkyvaneApp/Desktop/DeliveredAlerts.h"

#include "SkyvaneCore/store/AtomicFile.h"
#include "SkyvaneCore/store/StorageError.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace skyvane {

namespace fs = std::filesystem;

DeliveredAlerts::DeliveredAlerts(fs::path file, Now now) : m_file(std::move(file)), m_now(std::move(now)) {
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_file.empty())
        load();
}

void DeliveredAlerts::load() {
    // Only this process writes the file (the data folder is locked): a temporary of ours that is
    // left is from a write that a crash interrupted.
    const std::string name = m_file.filename().string();
    const std::string_view names[] = {name};
    removeStaleTemporaries(m_file.parent_path(), names, std::chrono::minutes(1));
    QFile in(QString::fromStdString(m_file.string()));
    if (!in.exists()) {
        // No file yet is not an error: there is nothing to read, and the first save may create it.
        m_keep = true;
        return;
    }
    // Never bigger than kMaxFileBytes as written: a larger file is not ours to parse.
    QJsonParseError error{};
    QJsonDocument doc;
    // The size is tested before reading and again on the bytes read, because the file could grow
    // in between. Asking for one byte more than the limit makes such growth show.
    if (QFileInfo(in).isFile() && in.open(QIODevice::ReadOnly) && in.size() <= kMaxFileBytes) {
        const QByteArray bytes = in.read(kMaxFileBytes + 1);
        if (bytes.size() <= kMaxFileBytes)
            doc = QJsonDocument::fromJson(bytes, &error);
    }
    // doc stays null when any step above failed, so this one test covers a file that is
    // unopenable, too large, malformed or of another shape. m_keep is still false here, which
    // keeps save away from the file.
    if (!doc.isObject() || !doc.object().value(QStringLiteral("alerts")).isArray()) {
        std::fprintf(stderr, "Skyvane: %s cannot be read; clicks on earlier alerts open nothing.\n",
                     m_file.string().c_str());
        return;
    }
    m_keep = true;
    for (const auto& value : doc.object().value(QStringLiteral("alerts")).toArray()) {
        const QJsonObject o = value.toObject();
        const QDateTime posted =
            QDateTime::fromString(o.value(QStringLiteral("postedAt")).toString(), Qt::ISODate);
        const double id = o.value(QStringLiteral("id")).toDouble(-1);
        // A bad entry is skipped without giving up the rest. A missing id reads as -1 and is
        // dropped, as is 0; the upper bound keeps the cast to uint in range.
        if (!posted.isValid() || id < 1 || id > 0xFFFFFFFFu ||
            !o.value(QStringLiteral("userInfo")).isObject())
            continue;
        NotificationRequest request;
        request.identifier = o.value(QStringLiteral("identifier")).toString();
        request.content.userInfo = o.value(QStringLiteral("userInfo")).toObject().toVariantMap();
        m_entries.insert({o.value(QStringLiteral("server")).toString(), static_cast<uint>(id)},
                         {request, posted});
    }
    // Alerts may have expired while the application was not running; the file is rewritten only if
    // some had.
    if (prune())
        save();
}

// Drops by age first, then by number. An alert exactly kLifetimeSeconds old stays, since the
// comparison is strict. With 203 fresh entries, the sort puts the oldest in front and the loop
// removes the first 3.
bool DeliveredAlerts::prune() {
    const QDateTime oldest = m_now().addSecs(-kLifetimeSeconds);
    const auto before = m_entries.size();
    m_entries.removeIf([&](const auto& it) { return it.value().postedAt < oldest; });
    if (m_entries.size() > kLimit) {
        std::vector<std::pair<QDateTime, Key>> byAge;
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            byAge.emplace_back(it.value().postedAt, it.key());
        std::sort(byAge.begin(), byAge.end());
        // The subtraction is unsigned and relies on the size test above to stay positive.
        for (size_t i = 0; i < byAge.size() - kLimit; ++i)
            m_entries.remove(byAge[i].second);
    }
    return m_entries.size() != before;
}

void DeliveredAlerts::save() const {
    if (!m_keep)
        return;
    // Newest first, as many as fit the file's bound: only alerts with absurdly long links can
    // crowd the oldest out, and those stay known for this run.
    std::vector<std::pair<QDateTime, Key>> byAge;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        byAge.emplace_back(it.value().postedAt, it.key());
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    static constexpr std::string_view kHead = R"({"alerts":[)", kTail = "]}";
    QByteArray bytes(kHead.data(), static_cast<qsizetype>(kHead.size()));
    for (const auto& [postedAt, key] : byAge) {
        const Entry& entry = m_entries.value(key);
        const QByteArray one =
            QJsonDocument(
                QJsonObject{
                    {QStringLiteral("server"), key.first},
                    {QStringLiteral("id"), static_cast<double>(key.second)},
                    {QStringLiteral("identifier"), entry.request.identifier},
                    {QStringLiteral("userInfo"), QJsonObject::fromVariantMap(entry.request.content.userInfo)},
                    {QStringLiteral("postedAt"), postedAt.toUTC().toString(Qt::ISODate)},
                })
                .toJson(QJsonDocument::Compact);
        // The comma has to be counted before the size test. The head is 11 bytes, so the buffer is
        // longer than that only once an entry has been added.
        const qsizetype comma = bytes.size() > qsizetype(kHead.size()) ? 1 : 0;
        // Skips this entry but goes on, as an older and shorter one may still fit.
        if (bytes.size() + comma + one.size() + qsizetype(kTail.size()) > kMaxFileBytes)
            continue;
        if (comma)
            bytes += ',';
        bytes += one;
    }
    bytes.append(kTail.data(), static_cast<qsizetype>(kTail.size()));
    // A failed write is reported and otherwise dropped: the hash is intact, and the next save
    // tries again with everything.
    try {
        createPrivateDirectories(m_file.parent_path());
        writeFileAtomically(m_file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                            false);
    } catch (const StorageError& e) {
        std::fprintf(stderr, "Skyvane: %s cannot be written: %s\n", m_file.string().c_str(), e.what());
    }
}

// Keeps just the identifier and user info, the same parts that the file holds, so an alert found
// after a restart looks like one found before it. An entry already under this key is overwritten
// and its age starts again.
void DeliveredAlerts::insert(const QString& server, uint id, const NotificationRequest& request) {
    NotificationRequest kept;
    kept.identifier = request.identifier;
    kept.content.userInfo = request.content.userInfo;
    m_entries.insert({server, id}, {kept, m_now()});
    prune();
    save();
}

// Prunes first, so an expired alert is not found even if nothing else has happened since. The
// entry stays in place, and a second lookup finds it again.
std::optional<NotificationRequest> DeliveredAlerts::find(const QString& server, uint id) {
    if (prune())
        save();
    const auto it = m_entries.constFind({server, id});
    if (it == m_entries.constEnd())
        return std::nullopt;
    return it.value().request;
}

void DeliveredAlerts::remove(const QString& server, uint id) {
    if (m_entries.remove({server, id}))
        save();
}

void DeliveredAlerts::forgetServer(const QString& server) {
    if (m_entries.removeIf([&](const auto& it) { return it.key().first == server; }))
        save();
}

} // namespace skyvane
