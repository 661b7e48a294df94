/*
 * Filters out hidden creators and sorts the rest on collation keys cached by creator ID. sorted()
 * first empties the cache if it is stale or oversized, then collects pointers to entries and keys,
 * sorts those, and copies the snapshots once at the end. The input list is left untouched.
 */
#include "SkyvaneApp/AppModel/CreatorOrder.h"

#include "SkyvaneApp/Desktop/QtText.h"

#include <QLocale>
#include <algorithm>

namespace skyvane {

// The reference stays valid while other keys are added, as an unordered_map does not move its
// elements when it rehashes; sorted() relies on this.
const QCollatorSortKey& CreatorOrder::keyOf(const Creator& creator) {
    auto it = m_keys.find(creator.id);
    if (it != m_keys.end() && it->second.name == creator.name)
        return it->second.key;
    ++m_keysMade;
    // Folded here: not every collation backend folds case in its keys, as it does in compare().
    QCollatorSortKey key = m_collator->sortKey(toQString(creator.name).toCaseFolded());
    if (it != m_keys.end()) {
        it->second = NameKey{creator.name, std::move(key)};
        return it->second.key;
    }
    return m_keys.emplace(creator.id, NameKey{creator.name, std::move(key)}).first->second.key;
}

std::vector<CreatorSnapshot> CreatorOrder::sorted(const std::vector<CreatorSnapshot>& creators,
                                                  const std::set<Uuid>& hidden) {
    // With 10 creators the cache is emptied once it exceeds 36 keys. This must happen before any
    // key pointer is collected.
    if (!m_collator || m_locale != QLocale() || m_keys.size() > 2 * creators.size() + 16) {
        // Keys of another locale do not compare with today's; creators long gone need none.
        m_keys.clear();
        m_locale = QLocale();
        m_collator.emplace(m_locale);
        m_collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    struct Item {
        const CreatorSnapshot* entry;
        bool live;
        const QCollatorSortKey* key;
    };
    std::vector<Item> items;
    items.reserve(creators.size());
    for (const auto& e : creators)
        if (!hidden.count(e.creator.id))
            items.push_back({&e, e.observation.state == LiveState::live, &keyOf(e.creator)});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.live != b.live)
            return a.live;
        return a.key->compare(*b.key) < 0;
    });
    std::vector<CreatorSnapshot> list;
    list.reserve(items.size());
    for (const Item& item : items)
        list.push_back(*item.entry);
    return list;
}

} // namespace skyvane
