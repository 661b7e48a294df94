#include "SkyvaneApp/Desktop/DeliveredAlerts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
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
    QFile in(QString::fromStdString(m_file.string()));
    if (!in.exists()) {
        m_keep = true;
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc =
        in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll(), &error) : QJsonDocument();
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
        if (!posted.isValid() || id < 1 || id > 0xFFFFFFFFu ||
            !o.value(QStringLiteral("userInfo")).isObject())
            continue;
        NotificationRequest request;
        request.identifier = o.value(QStringLiteral("identifier")).toString();
        request.content.userInfo = o.value(QStringLiteral("userInfo")).toObject().toVariantMap();
        m_entries.insert({o.value(QStringLiteral("server")).toString(), static_cast<uint>(id)},
                         {request, posted});
    }
    if (prune())
        save();
}

bool DeliveredAlerts::prune() {
    const QDateTime oldest = m_now().addSecs(-kLifetimeSeconds);
    const auto before = m_entries.size();
    m_entries.removeIf([&](const auto& it) { return it.value().postedAt < oldest; });
    if (m_entries.size() > kLimit) {
        std::vector<std::pair<QDateTime, Key>> byAge;
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            byAge.emplace_back(it.value().postedAt, it.key());
        std::sort(byAge.begin(), byAge.end());
        for (size_t i = 0; i < byAge.size() - kLimit; ++i)
            m_entries.remove(byAge[i].second);
    }
    return m_entries.size() != before;
}

void DeliveredAlerts::save() const {
    if (!m_keep)
        return;
    QJsonArray alerts;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        alerts.append(QJsonObject{
            {QStringLiteral("server"), it.key().first},
            {QStringLiteral("id"), static_cast<double>(it.key().second)},
            {QStringLiteral("identifier"), it.value().request.identifier},
            {QStringLiteral("userInfo"), QJsonObject::fromVariantMap(it.value().request.content.userInfo)},
            {QStringLiteral("postedAt"), it.value().postedAt.toUTC().toString(Qt::ISODate)},
        });
    }
    std::error_code ec;
    if (fs::create_directories(m_file.parent_path(), ec))
        fs::permissions(m_file.parent_path(), fs::perms::owner_all, ec);
    QSaveFile out(QString::fromStdString(m_file.string()));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "Skyvane: %s cannot be written.\n", m_file.string().c_str());
        return;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("alerts"), alerts}}).toJson(QJsonDocument::Compact));
    if (!out.commit())
        std::fprintf(stderr, "Skyvane: %s cannot be written.\n", m_file.string().c_str());
}

void DeliveredAlerts::insert(const QString& server, uint id, const NotificationRequest& request) {
    NotificationRequest kept;
    kept.identifier = request.identifier;
    kept.content.userInfo = request.content.userInfo;
    m_entries.insert({server, id}, {kept, m_now()});
    prune();
    save();
}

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
