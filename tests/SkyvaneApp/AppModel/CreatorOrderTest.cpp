/*
 * Checks the order in which creators are listed: live ones first, then by name ignoring case, with
 * equal names left in input order. Each test feeds snapshots to CreatorOrder::sorted and compares
 * the resulting names. The second test keeps one CreatorOrder across calls, since it also counts
 * how many sort keys were made and kept.
 */
#include "SkyvaneApp/AppModel/CreatorOrder.h"

#include <gtest/gtest.h>

using namespace skyvane;

namespace {

// Each entry gets a random ID, so two entries with the same name are still different creators.
CreatorSnapshot entry(const std::string& name, LiveState state = LiveState::offline) {
    CreatorSnapshot e;
    e.creator.id = Uuid::random();
    e.creator.platform = Platform::kick;
    e.creator.handle = "handle";
    e.creator.name = name;
    e.observation = Observation::make(state, fromEpochSeconds(1'800'000'000), 180);
    return e;
}

// A star marks a live creator, so one string list shows both order and state.
std::vector<std::string> names(const std::vector<CreatorSnapshot>& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(e.creator.name + (e.observation.state == LiveState::live ? "*" : ""));
    return out;
}

} // namespace

TEST(CreatorOrder, LiveFirstThenByNameWithoutRegardToCaseAndEqualNamesInWatchlistOrder) {
    // The two names differ only in case, so they sort as equal while the output still tells which
    // came first.
    const CreatorSnapshot samFirst = entry("Sam"), samSecond = entry("sam");
    const struct {
        const char* what;
        std::vector<CreatorSnapshot> creators;
        std::vector<std::string> order;
    } cases[] = {
        {"two live", {entry("bob", LiveState::live), entry("Alice", LiveState::live)}, {"Alice*", "bob*"}},
        {"live before offline whatever the name",
         {entry("Aaron"), entry("Zed", LiveState::live), entry("Ann", LiveState::unknown)},
         {"Zed*", "Aaron", "Ann"}},
        {"equal names keep their order", {samFirst, entry("Abe"), samSecond}, {"Abe", "Sam", "sam"}},
        {"equal names, reversed", {samSecond, samFirst}, {"sam", "Sam"}},
        {"mixed case",
         {entry("Dave"), entry("bob"), entry("Carl"), entry("alice")},
         {"alice", "bob", "Carl", "Dave"}},
    };
    for (const auto& c : cases) {
        CreatorOrder order;
        EXPECT_EQ(names(order.sorted(c.creators, {})), c.order) << c.what;
    }
}

TEST(CreatorOrder, LeavesOutHiddenCreatorsAndMakesEachNamesKeyOnce) {
    std::vector<CreatorSnapshot> list{entry("Cleo"), entry("ann"), entry("Bea", LiveState::live)};
    CreatorOrder order;
    // The second argument holds the IDs to hide, here ann's.
    EXPECT_EQ(names(order.sorted(list, {list[1].creator.id})), (std::vector<std::string>{"Bea*", "Cleo"}));
    EXPECT_EQ(names(order.sorted(list, {})), (std::vector<std::string>{"Bea*", "ann", "Cleo"}));
    // Two sorts of three creators made three keys in total, not one set per sort.
    const int made = order.keysMade();
    EXPECT_EQ(made, 3);

    // Passes change observations, not names: no key is made again.
    for (auto& e : list)
        e.observation = Observation::make(LiveState::offline, fromEpochSeconds(1'800'000'060), 180);
    EXPECT_EQ(names(order.sorted(list, {})), (std::vector<std::string>{"ann", "Bea", "Cleo"}));
    EXPECT_EQ(order.keysMade(), made);

    // A renamed creator moves, with a new key for it alone.
    list[2].creator.name = "Zoe";
    list.push_back(entry("Dot"));
    EXPECT_EQ(names(order.sorted(list, {})), (std::vector<std::string>{"ann", "Cleo", "Dot", "Zoe"}));
    // One new key for the rename to Zoe and one for the added Dot: 3 + 2 = 5.
    EXPECT_EQ(order.keysMade(), made + 2);
}
