#pragma once

#include "SkyvaneApp/Desktop/NotificationCenter.h"
#include "SkyvaneApp/Desktop/NotificationRequest.h"
#include "SkyvaneCore/base/Uuid.h"
#include "SkyvaneCore/model/CreatorSnapshot.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace skyvane {

// The live alerts of one run: at most one per session; none for a creator whose removal completed;
// those of a creator whose removal is still running wait for its outcome. GUI thread only.
class LiveAlerts {
public:
    // Gets the user-facing line when the desktop refused an alert; may run after the alerts are gone.
    using Failed = std::function<void(const QString& line)>;

    LiveAlerts(std::shared_ptr<NotificationCenter> center, Failed failed);

    // A creator went live: decided now, from the watchlist as it is (`removalPending`: its removal runs).
    void due(const CreatorSnapshot& entry, bool removalPending);
    // A removal has ended: the creator's waiting alerts go with it, or are posted when it stays and
    // alerts are on.
    void removalEnded(const Uuid& id, bool removed, bool alertsOn);

    // The alert an entry gives: identifier, title, body, sound and the link it opens.
    static NotificationRequest request(const CreatorSnapshot& entry);

private:
    void post(const CreatorSnapshot& entry);

    std::shared_ptr<NotificationCenter> m_center;
    Failed m_failed;
    std::set<Uuid> m_removed;                               // removals completed in this run
    std::map<Uuid, std::vector<CreatorSnapshot>> m_waiting; // due while a removal ran
    std::set<QString> m_posted;                             // identifiers posted in this run
};

} // namespace skyvane
