#pragma once

#include "SkyvaneCore/base/Uuid.h"
#include "SkyvaneCore/model/CreatorSnapshot.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace skyvane {

// The popover's order of the watchlist: live first, then by name (case-insensitive, by the
// current locale's rules), keeping the watchlist's order between equal names. Each name's collation
// key is made once and kept until the name or the locale changes. GUI thread only.
class CreatorOrder {
public:
    // `creators` without those in `hidden`, sorted.
    std::vector<CreatorSnapshot> sorted(const std::vector<CreatorSnapshot>& creators,
                                        const std::set<Uuid>& hidden);
    // How many keys were made so far.
    int keysMade() const { return m_keysMade; }

private:
    struct NameKey {
        std::string name;
        QCollatorSortKey key;
    };

    const QCollatorSortKey& keyOf(const Creator& creator);

    QLocale m_locale; // the collator's, as it was asked for
    std::optional<QCollator> m_collator;
    std::unordered_map<Uuid, NameKey> m_keys;
    int m_keysMade = 0;
};

} // namespace skyvane
