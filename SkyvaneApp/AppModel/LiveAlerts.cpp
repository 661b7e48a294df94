/*
 * Turns watchlist entries that went live into desktop notifications. due() drops an entry, parks
 * it or posts it; removalEnded() later discards or posts the parked ones, and both post through
 * the same duplicate check. Each removal reported to due() as pending therefore needs a matching
 * removalEnded(), or its alerts stay parked.
 */
#include "SkyvaneApp/AppModel/LiveAlerts.h"

#include "SkyvaneApp/Desktop/QtText.h"

namespace skyvane {

LiveAlerts::LiveAlerts(std::shared_ptr<NotificationCenter> center, Failed failed)
    : m_center(std::move(center)), m_failed(std::move(failed)) {}

void LiveAlerts::due(const CreatorSnapshot& entry, bool removalPending) {
    const Uuid& id = entry.creator.id;
    if (m_removed.count(id))
        return;
    if (removalPending) {
        m_waiting[id].push_back(entry);
        return;
    }
    post(entry);
}

void LiveAlerts::removalEnded(const Uuid& id, bool removed, bool alertsOn) {
    std::vector<CreatorSnapshot> waiting;
    // Taken out of the map whatever the outcome, so a later removal attempt starts with no old
    // entries.
    if (auto it = m_waiting.find(id); it != m_waiting.end()) {
        waiting = std::move(it->second);
        m_waiting.erase(it);
    }
    if (removed) {
        m_removed.insert(id);
        return;
    }
    if (alertsOn)
        for (const auto& entry : waiting)
            post(entry);
}

NotificationRequest LiveAlerts::request(const CreatorSnapshot& entry) {
    const Creator& creator = entry.creator;
    const Observation& seen = entry.observation;
    NotificationRequest request;
    // Also the key for duplicates: session "s1" gives "<id>-s1", while entries without a session
    // share "<id>-live" and so alert once per run.
    request.identifier = toQString(creator.id.string() + "-" + seen.sessionID.value_or("live"));
    request.content.title = toQString(seen.displayName.value_or(creator.name)) + QStringLiteral(" is live");
    request.content.body = seen.title ? toQString(*seen.title)
                                      : QStringLiteral("Watch on ") +
                                            toQString(platformName(creator.platform)) + QStringLiteral(".");
    request.content.userInfo = {
        {QStringLiteral("url"), toQString(seen.streamURL.value_or(creator.profileURL()))},
        {QStringLiteral("platform"), toQString(rawValue(creator.platform))},
    };
    request.content.sound = true;
    return request;
}

// Alerts go out without waiting for each other; the center bounds each one's wait.
void LiveAlerts::post(const CreatorSnapshot& entry) {
    NotificationRequest alert = request(entry);
    // Recorded before delivery is tried, so an alert the center refuses is not posted again.
    if (!m_posted.insert(alert.identifier).second)
        return; // this session was alerted already
    m_center->add(alert, [failed = m_failed](std::optional<QString> error) {
        if (error && failed)
            failed(QStringLiteral("A live notification could not be delivered: ") + *error);
    });
}

} // namespace skyvane
