/*
 * Runs StateFileReader against files that a real TrackingStore writes into a temporary folder, so
 * the reader is checked on the format the store produces. The fixture points one store and one
 * reader at the same path; tests export a snapshot or write raw text, then check what read()
 * returns and how far decodes() has moved. Together they fix when the file is decoded, when the
 * state is emptied and when a read is tried again.
 */
#include "SkyvaneDeck/StateFileReader.h"

#include "SkyvaneCore/store/DataFolderLock.h"
#include "SkyvaneCore/store/TrackingStore.h"
#include "tests/SkyvaneDeck/DeckTestSupport.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace skyvane {
namespace {

const std::string kAnn = "0A1B2C3D-0000-4000-8000-000000000001";

class StateFileReaderTest : public ::testing::Test {
protected:
    // The fixed timestamp makes two calls with the same state compare equal, so a test can rebuild
    // the expected value instead of keeping it.
    Snapshot snapshot(LiveState state) {
        Snapshot s;
        s.generatedAt = fromEpochSeconds(1'800'000'000);
        s.creators.push_back(test::entry(kAnn, Platform::twitch, "ann", "Ann", state, s.generatedAt));
        return s;
    }
    // Bypasses the store. The temporary stream closes at the end of the statement, so the text is
    // on file before the next read.
    void writeRaw(const std::string& text) { std::ofstream(m_store.stateFile(), std::ios::trunc) << text; }

    // Declaration order matters: the store needs the folder, and the reader needs the store's
    // path.
    test::TempDir m_dir;
    TrackingStore m_store{m_dir.path() / "data"};
    StateFileReader m_reader{m_store.stateFile()};
};

TEST_F(StateFileReaderTest, ReadsWhatTheStoreExportsAndDecodesOnlyWhenTheFileChanges) {
    EXPECT_FALSE(m_reader.read());
    m_store.exportSnapshot(snapshot(LiveState::live));
    ASSERT_TRUE(m_reader.read());
    EXPECT_EQ(*m_reader.read(), snapshot(LiveState::live));
    for (int i = 0; i < 10; ++i)
        m_reader.read();
    // One decode covers all the reads so far, and the read of the missing file did not count as
    // one.
    EXPECT_EQ(m_reader.decodes(), 1);

    m_store.exportSnapshot(snapshot(LiveState::offline)); // same size, new file
    ASSERT_TRUE(m_reader.read());
    EXPECT_EQ(m_reader.read()->creators[0].observation.state, LiveState::offline);
    EXPECT_EQ(m_reader.decodes(), 2);
}

// The app holds its data folder's lock for its whole run; the companion only reads beside it.
TEST_F(StateFileReaderTest, ReadsWhileTheAppHoldsTheDataFolderAndLeavesItsLockAlone) {
    const DataFolderLock app(m_store.directory());
    m_store.exportSnapshot(snapshot(LiveState::live));
    ASSERT_TRUE(m_reader.read());
    EXPECT_EQ(*m_reader.read(), snapshot(LiveState::live));
    EXPECT_THROW(DataFolderLock{m_store.directory()}, DataFolderInUse) << "the app lost its lock";
}

TEST_F(StateFileReaderTest, EveryUnusableFileClearsTheStateUntilAGoodOneReturns) {
    m_store.exportSnapshot(snapshot(LiveState::live));
    ASSERT_TRUE(m_reader.read());
    std::vector<std::string> broken = {
        "{not json",
        R"({"creators": [], "generatedAt": "2027-01-15T08:00:00Z", "schemaVersion": 2})",
        R"({"creators": [], "generatedAt": "2027-01-15T08:00:00.5Z", "schemaVersion": 1})",
        R"({"creators": [], "schemaVersion": 1})",
    };
    // Nanoseconds in 64 bits cannot hold the year 2560; with a coarser clock the date is valid, so
    // the case would not be a broken file.
    if (std::is_same_v<TimePoint::duration, std::chrono::nanoseconds>) // such a clock ends in 2262
        broken.push_back(R"({"creators": [], "generatedAt": "2560-01-01T00:00:00Z", "schemaVersion": 1})");
    for (const std::string& text : broken) {
        // A good state is loaded before each bad text, so the empty result shows that the state
        // was cleared and not merely left over from the previous case.
        m_store.exportSnapshot(snapshot(LiveState::live));
        ASSERT_TRUE(m_reader.read());
        writeRaw(text);
        EXPECT_FALSE(m_reader.read()) << text;
    }
    std::filesystem::remove(m_store.stateFile());
    EXPECT_FALSE(m_reader.read());
    m_store.exportSnapshot(snapshot(LiveState::offline));
    EXPECT_TRUE(m_reader.read());
}

TEST_F(StateFileReaderTest, AFailedReadIsRetriedOnTheNextPassButABadFileWaitsForAChange) {
    // Only the first load throws; later ones read the real file.
    int failuresLeft = 1;
    StateFileReader reader(m_store.stateFile(), [&](const std::filesystem::path& path) {
        if (failuresLeft > 0) {
            --failuresLeft;
            throw std::runtime_error("EIO");
        }
        return readWholeFile(path);
    });
    m_store.exportSnapshot(snapshot(LiveState::live));
    EXPECT_FALSE(reader.read());
    EXPECT_EQ(reader.read(), snapshot(LiveState::live)) << "the unchanged file is read again";

    writeRaw("{not json");
    EXPECT_FALSE(reader.read());
    // Taken after the bad file's first read, so the comparison covers only the second one.
    const long long decodes = reader.decodes();
    EXPECT_FALSE(reader.read());
    EXPECT_EQ(reader.decodes(), decodes) << "an unchanged bad file is not decoded again";
}

TEST_F(StateFileReaderTest, EnvironmentChoosesTheFileAndAnEmptyValueMeansNone) {
    ::setenv("SKYVANE_STATE_FILE", "", 1);
    EXPECT_EQ(StateFileReader::defaultPath(), std::filesystem::path());
    EXPECT_FALSE(StateFileReader(StateFileReader::defaultPath()).read());
    ::unsetenv("SKYVANE_STATE_FILE");
    EXPECT_EQ(StateFileReader::defaultPath(), TrackingStore::standardDirectory() / "state.json");
}

} // namespace
} // namespace skyvane
