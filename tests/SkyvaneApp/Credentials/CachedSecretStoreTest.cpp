/*
 * Checks a caching secret store against an in-memory store that counts reads and a clock that
 * moves only when a test moves it. The tests read through the cache, change the store either
 * through the cache or behind its back, and compare the next answers; the fixture's tests also
 * compare how many reads got through. The counter is never reset, so totals add up over a whole
 * test. The last test works without the fixture and uses a second thread and a gate to fix the
 * order of a slow read and an overlapping write.
 */
#include "SkyvaneApp/Credentials/CachedSecretStore.h"

#include "tests/SkyvaneApp/Credentials/MemorySecretStore.h"
#include "tests/support/Gate.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace skyvane {
namespace {

constexpr const char* kService = "com.mossgateapplications.skyvane";

// A cache over a memory store that counts the reads reaching it, on a clock the test moves.
class CachedSecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook runs before the store looks anything up or throws, so a read that fails is
        // counted as well.
        store->onCall = [this](const std::string& op) {
            if (op == "read")
                ++reads;
        };
    }
    void advance(double seconds) { now.store(addSeconds(now.load(), seconds)); }

    std::shared_ptr<test::MemorySecretStore> store = std::make_shared<test::MemorySecretStore>();
    std::atomic<int> reads{0};
    std::atomic<TimePoint> now{fromEpochSeconds(1'800'000'000)};
    // The lambda loads now at every call, so advance() also ages entries that are already cached.
    CachedSecretStore cache{store, [this] { return now.load(); }};
};

// Three passes over four items make 12 asks but 4 reads, three of them for items that do not
// exist. The last pass comes 120 s after the first, so the total also needs kLifetime to be above
// 120.
TEST_F(CachedSecretStoreTest, EachItemIsReadOnceAndAMissingOneToo) {
    store->write(kService, "kick", "kick-token");
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(cache.read(kService, "kick"), "kick-token");
        EXPECT_EQ(cache.read(kService, "facebook.123"), std::nullopt);
        EXPECT_EQ(cache.read(kService, "facebook.456"), std::nullopt);
        // The same account under another service is an entry of its own; a cache keyed by account
        // alone would answer "kick-token" here.
        EXPECT_EQ(cache.read("another.service", "kick"), std::nullopt);
        advance(60);
    }
    EXPECT_EQ(reads, 4);
}

TEST_F(CachedSecretStoreTest, AChangeThroughTheCacheIsReadAtTheNextAsk) {
    const struct {
        const char* what;
        std::function<void(CachedSecretStore&)> change;
        std::optional<std::string> after;
    } cases[] = {
        {"write", [](CachedSecretStore& c) { c.write(kService, "kick", "new"); }, "new"},
        {"removal", [](CachedSecretStore& c) { c.remove(kService, "kick"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        CachedSecretStore cache(store, [this] { return now.load(); });
        store->write(kService, "kick", "old");
        ASSERT_EQ(cache.read(kService, "kick"), "old") << c.what;
        EXPECT_EQ(cache.read(kService, "youtube"), std::nullopt) << c.what;
        const int before = reads;
        c.change(cache);
        EXPECT_EQ(cache.read(kService, "kick"), c.after) << c.what;
        EXPECT_EQ(cache.read(kService, "kick"), c.after) << c.what;
        EXPECT_EQ(cache.read(kService, "youtube"), std::nullopt) << c.what; // other items stay cached
        // The first ask after the change goes to the store, the second is answered from memory,
        // and "youtube" was never dropped: one read in all.
        EXPECT_EQ(reads, before + 1) << c.what;
    }
}

TEST_F(CachedSecretStoreTest, AFailedChangeOrReadIsNeverKept) {
    store->write(kService, "kick", "old");
    ASSERT_EQ(cache.read(kService, "kick"), "old");
    store->failWith(secretStatus::kDenied);
    EXPECT_THROW(cache.write(kService, "kick", "new"), SecretStoreError);
    EXPECT_THROW(cache.read(kService, "kick"), SecretStoreError); // not answered from memory
    store->failWith(std::nullopt);
    EXPECT_EQ(cache.read(kService, "kick"), "old"); // the failed read was not kept either
    // One read for "old", one that threw, and one after the failure was cleared. Even a refused
    // write drops the cached answer, or the second read would not have reached the store.
    EXPECT_EQ(reads, 3);
}

TEST_F(CachedSecretStoreTest, AChangeMadeElsewhereIsSeenWithinTheLifetime) {
    ASSERT_EQ(cache.read(kService, "youtube"), std::nullopt);
    store->write(kService, "youtube", "typed-in-a-keyring-manager");
    advance(CachedSecretStore::kLifetime - 1);
    EXPECT_EQ(cache.read(kService, "youtube"), std::nullopt);
    // An answer expires at an age of exactly kLifetime, not one second later.
    advance(1);
    EXPECT_EQ(cache.read(kService, "youtube"), "typed-in-a-keyring-manager");

    store->remove(kService, "youtube");
    // The answer was taken at kLifetime, so its age is now -5 s. A test for "too old" alone would
    // keep it and return the removed value.
    advance(-5); // the clock was set back: the answer's age is unknown
    EXPECT_EQ(cache.read(kService, "youtube"), std::nullopt);
    EXPECT_EQ(reads, 3);
}

// Reads from a memory store, then holds the first answer at a gate, as a slow bus would.
class LateAnswerStore : public SecretStore {
public:
    test::MemorySecretStore items;
    mutable test::Gate held;
    mutable std::atomic<bool> holdNext{true};

    std::optional<std::string> read(const std::string& service, const std::string& account) const override {
        // The bytes are fetched before the gate, so the held read already carries the old value
        // while the write goes through.
        auto bytes = items.read(service, account);
        // The exchange lets one read through to the gate; later reads return at once.
        if (holdNext.exchange(false))
            held.arriveAndWait();
        return bytes;
    }
    void write(const std::string& service, const std::string& account, std::string_view bytes) override {
        items.write(service, account, bytes);
    }
    void remove(const std::string& service, const std::string& account) override {
        items.remove(service, account);
    }
};

TEST(CachedSecretStore, AReadUnderWayDuringAChangeDoesNotKeepItsOlderAnswer) {
    auto store = std::make_shared<LateAnswerStore>();
    store->items.write(kService, "kick", "old");
    CachedSecretStore cache(store, [] { return fromEpochSeconds(1'800'000'000); });
    std::optional<std::string> seen;
    std::thread check([&] { seen = cache.read(kService, "kick"); });
    ASSERT_TRUE(store->held.waitForArrivals(1)) << "the read never reached the store";
    cache.write(kService, "kick", "new");
    store->held.open();
    check.join();
    EXPECT_EQ(seen, "old");
    // The clock stands still in this test, so expiry cannot hide a stale entry: "new" comes back
    // only if the late answer was not cached.
    EXPECT_EQ(cache.read(kService, "kick"), "new");
}

} // namespace
} // namespace skyvane
