/*
 * Exercises TrackingStore and the atomic file writer beneath it in a temporary folder of its own
 * for each test that touches the disk. New contents go to a private temporary file that is renamed
 * over the target, so the tests compare bytes, modes and folder listings after a write, a failure
 * or the opening of a LiveEngine. Loading tells three cases apart: a missing file gives empty
 * tracking, undecodable bytes throw DecodeError, and a file that cannot be inspected or read
 * throws StorageError. Changes to the umask, the environment and the file-size limit affect the
 * whole process, so the tests put them back.
 */
#include "SkyvaneCore/store/TrackingStore.h"

#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/engine/LiveEngine.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "SkyvaneCore/store/AtomicFile.h"
#include "SkyvaneCore/store/StorageError.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace skyvane;
namespace fs = std::filesystem;

namespace {

const TimePoint kNow = *parseIsoDate("2026-06-01T12:00:00Z");

// The mask drops the file type but keeps the permission, set-id and sticky bits, so the result
// compares directly with values such as 0600. A symbolic link is followed.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// A file that cannot be opened reads as an empty string, so a check against non-empty text also
// proves that the file exists.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void putFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A directory iterator has no fixed order, hence the sort. Dot files are listed too, which is how
// a leftover temporary file shows up in the exact comparisons.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each call draws a new id, so a creator has to be kept, not rebuilt, when it is to be compared
// later.
Creator creator(Platform platform, const std::string& handle,
                std::optional<std::string> avatar = std::nullopt) {
    Creator c;
    c.id = Uuid::random();
    c.platform = platform;
    c.handle = handle;
    c.name = "Name of " + handle;
    c.avatarURL = std::move(avatar);
    return c;
}

SavedTracking sampleTracking() {
    SavedTracking t;
    t.creators = {creator(Platform::twitch, "streamer", "https://cdn.example.test/a/b.png"),
                  creator(Platform::whatnot, "seller")};
    t.creators[1].notifications = false;
    // Sessions are keyed by the text of a creator's id. The second key belongs to neither creator,
    // so the round trip also shows that saving and loading do not prune such entries.
    t.notifiedSessions[t.creators[0].id.string()] = "session-1";
    t.notifiedSessions["00000000-0000-4000-8000-000000000000"] = "orphan kept as it is";
    return t;
}

// This builds its own sampleTracking, so its creators have other ids than those of a
// sampleTracking the caller saved separately.
Snapshot sampleSnapshot() {
    Snapshot s;
    s.generatedAt = kNow;
    const SavedTracking t = sampleTracking();
    Observation live = Observation::make(LiveState::live, kNow, 180);
    live.displayName = "Streamer";
    live.avatarURL = "https://cdn.example.test/a.png";
    live.streamURL = "https://www.twitch.tv/streamer";
    live.title = "Title with “quotes” and / slash";
    live.sessionID = "session-1";
    live.message = "One line.";
    live.noLiveShowDetected = false;
    // The offline observation leaves the optional texts unset, so one snapshot covers both filled
    // and absent fields.
    s.creators = {{t.creators[0], live}, {t.creators[1], Observation::make(LiveState::offline, kNow, 600)}};
    return s;
}

// Restores a process-wide setting when the test ends, passed or failed.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> old;
    ScopedEnv(std::string n, const char* value) : name(std::move(n)) {
        // The value is copied before the change, because setenv may invalidate the pointer from
        // getenv. When there was no value, old stays empty and the destructor unsets the variable
        // again.
        if (const char* v = std::getenv(name.c_str()))
            old = v;
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }
    ~ScopedEnv() {
        if (old)
            ::setenv(name.c_str(), old->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

struct ScopedUmask {
    mode_t old;
    // umask returns the mask it replaces, so one call both sets the new mask and remembers the old
    // one.
    explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old); }
};

} // namespace

TEST(TrackingStore, LoadWithoutAFolderIsEmptyAndCreatesNothing) {
    test::TempDir tmp;
    const TrackingStore store(tmp.path() / "share" / "Mossgate Applications" / "Skyvane");
    EXPECT_EQ(store.load(), SavedTracking{});
    EXPECT_TRUE(entries(tmp.path()).empty());
}

TEST(TrackingStore, FirstWriteCreatesPrivateFoldersAndFiles) {
    ScopedUmask permissive(0); // what the code asks for, not what the umask leaves
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "share" / "Mossgate Applications" / "Skyvane";
    const TrackingStore store(dir);
    store.exportSnapshot(Snapshot{});
    // The parents made on the way to the data folder must be as private as the folder itself, so
    // each level is checked.
    EXPECT_EQ(modeOf(tmp.path() / "share"), 0700u);
    EXPECT_EQ(modeOf(tmp.path() / "share" / "Mossgate Applications"), 0700u);
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(store.stateFile()), 0600u);
    store.save(SavedTracking{});
    EXPECT_EQ(modeOf(store.trackingFile()), 0600u);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"state.json", "tracking.json"}));
}

TEST(TrackingStore, TemporaryFileIsPrivateFromItsCreation) {
    ScopedUmask permissive(0);
    test::TempDir tmp;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is set before the write begins. Events queue up in the descriptor, so the creation
    // is not lost even if the observer thread starts late.
    ASSERT_GE(::inotify_add_watch(watch, tmp.path().c_str(), IN_CREATE), 0);

    // Large enough that the temporary file lives for a while before its rename.
    std::optional<mode_t> seen;
    std::string name;
    std::jthread observer([&] {
        // After ten seconds without an event the observer gives up and leaves seen empty, so the
        // test fails instead of hanging.
        pollfd p{watch, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return;
        // The event is read in place through a cast, so the buffer needs the alignment of
        // inotify_event.
        alignas(inotify_event) char buf[4096];
        const ssize_t n = ::read(watch, buf, sizeof buf);
        if (n <= 0)
            return;
        const auto* event = reinterpret_cast<const inotify_event*>(buf);
        struct stat st {};
        // A len of zero means the event carries no name. The stat must happen before the rename,
        // since afterwards the temporary name no longer exists and seen stays empty.
        if (event->len && ::stat((tmp.path() / event->name).c_str(), &st) == 0) {
            seen = st.st_mode & 07777;
            name = event->name;
        }
    });
    // 64 << 20 is 67,108,864 bytes, written while the observer looks at the file by its temporary
    // name.
    writeFileAtomically(tmp.path() / "state.json", std::string(64 << 20, 'x'), false);
    // The join comes before seen and name are read, as both are plain variables set by the
    // observer thread.
    observer.join();
    ::close(watch);
    ASSERT_TRUE(seen) << "the temporary file was gone before it could be looked at";
    EXPECT_EQ(*seen, 0600u);
    // Named so that a later opening of the folder knows it for ours, should a crash leave it.
    EXPECT_TRUE(isTemporaryOf(name, "state.json")) << name;
}

TEST(TrackingStore, ExistingFolderKeepsItsPermissionsAndFilesAreResetTo0600) {
    test::TempDir tmp;
    // 0751 differs from the 0700 given to new folders, so a store that reset an existing folder
    // would be noticed at the end.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0751), 0);
    const TrackingStore store(tmp.path());
    for (int round = 0; round < 2; ++round) {
        store.save(sampleTracking());
        store.exportSnapshot(sampleSnapshot());
        EXPECT_EQ(modeOf(store.trackingFile()), 0600u);
        EXPECT_EQ(modeOf(store.stateFile()), 0600u);
        // The modes are loosened after the checks, so the second round writes over files at 0644
        // and 0666 and must bring both back to 0600.
        ASSERT_EQ(::chmod(store.trackingFile().c_str(), 0644), 0);
        ASSERT_EQ(::chmod(store.stateFile().c_str(), 0666), 0);
    }
    EXPECT_EQ(modeOf(tmp.path()), 0751u);
}

TEST(TrackingStore, RoundTripsBothFiles) {
    test::TempDir tmp;
    const TrackingStore store(tmp.path());
    const SavedTracking tracking = sampleTracking();
    store.save(tracking);
    EXPECT_EQ(store.load(), tracking);
    EXPECT_EQ(TrackingStore(tmp.path()).load(), tracking); // a second store over the folder reads the same

    const Snapshot snapshot = sampleSnapshot();
    store.exportSnapshot(snapshot);
    EXPECT_EQ(decodeSnapshot(contents(store.stateFile())), snapshot);

    const std::string compact = contents(store.trackingFile());
    const std::string pretty = contents(store.stateFile());
    // The tracking file is compact with slashes escaped as \/, while the state file is indented by
    // two spaces. These checks pin the bytes on disk, which decoding alone would not tell apart.
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    EXPECT_NE(compact.find("https:\\/\\/cdn.example.test"), std::string::npos);
    EXPECT_NE(pretty.find("\n  \"creators\": ["), std::string::npos);
    // The creator without an avatar has no avatarURL key in either file: one per file for the other.
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(compact, "\"avatarURL\""), 1u);
    EXPECT_EQ(count(pretty, "\"avatarURL\""), 2u); // the creator's and its live observation's

    // Saving empty tracking must replace the earlier contents, so nothing of the sample may come
    // back from the load.
    const SavedTracking empty;
    store.save(empty);
    EXPECT_EQ(store.load(), empty);
    EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"state.json", "tracking.json"}));
}

TEST(TrackingStore, UndecodableTrackingFileThrowsAndIsNeverWrittenOver) {
    // The inputs include a document cut off midway, a missing key, an array at the top level, text
    // after the end, an id that is not a UUID, and a key that is not valid UTF-8.
    const std::vector<std::string> bad = {
        "",
        "{\"creators\":[",
        "{\"creators\":[]}",
        "[]",
        "{\"creators\":[],\"notifiedSessions\":{}} trailing",
        "{\"creators\":[{\"id\":\"nope\",\"platform\":\"twitch\",\"handle\":\"a\",\"name\":\"A\","
        "\"notifications\":true}],\"notifiedSessions\":{}}",
        "{\"creators\":[],\"notifiedSessions\":{\"\xff\xfe\":\"x\"}}",
    };
    for (const auto& bytes : bad) {
        SCOPED_TRACE(bytes);
        test::TempDir tmp;
        const TrackingStore store(tmp.path());
        putFile(store.trackingFile(), bytes);
        EXPECT_THROW(store.load(), DecodeError);
        // Opening an engine must pass the error on. If it carried on with empty tracking, a later
        // save would destroy data that might still be recovered by hand.
        EXPECT_THROW(LiveEngine(store, {}), DecodeError);
        EXPECT_EQ(contents(store.trackingFile()), bytes);
        // The exact listing also shows that the failed opening wrote no state.json and left no
        // temporary file.
        EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"tracking.json"});
    }
}

TEST(TrackingStore, UnreadableTrackingFileIsAStorageError) {
    test::TempDir tmp;
    const TrackingStore store(tmp.path());
    // The path exists, so this is not the missing-file case, and a folder cannot be read as a file
    // even by root.
    fs::create_directory(store.trackingFile()); // a folder where the file should be
    EXPECT_THROW(store.load(), StorageError);
    EXPECT_THROW(LiveEngine(store, {}), StorageError);
}

// Only "no such file" means an empty watchlist; any other failure to look at tracking.json is an
// error, so the file is never taken for missing and written over. These hold for root as well.
TEST(TrackingStore, AFileThatCannotBeInspectedIsAnErrorNotAMissingFile) {
    // The 300-character name exceeds the 255-byte limit for one name on the usual Linux file
    // systems, so the lookup itself fails.
    const struct {
        const char* name;
        std::function<fs::path(const fs::path&)> folder; // makes the data folder's path in `tmp`
    } cases[] = {
        {"a path through a regular file (ENOTDIR)",
         [](const fs::path& tmp) {
             putFile(tmp / "plain", "x");
             return tmp / "plain" / "Skyvane";
         }},
        {"a symbolic link loop (ELOOP)",
         [](const fs::path& tmp) {
             fs::create_directory(tmp / "Skyvane");
             // A relative target is resolved in the link's own folder, so this link points at
             // itself.
             fs::create_symlink("tracking.json", tmp / "Skyvane" / "tracking.json");
             return tmp / "Skyvane";
         }},
        {"a name too long (ENAMETOOLONG)", [](const fs::path& tmp) { return tmp / std::string(300, 'n'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        const TrackingStore store(c.folder(tmp.path()));
        EXPECT_THROW(store.load(), StorageError);
        EXPECT_THROW(LiveEngine(store, {}), StorageError);
    }
}

TEST(TrackingStore, WriteIntoAReadOnlyFolderFailsAndKeepsTheOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    test::TempDir tmp;
    const TrackingStore store(tmp.path());
    store.save(sampleTracking());
    const std::string before = contents(store.trackingFile());
    // 0500 takes away the right to create or rename entries. tracking.json itself stays writable,
    // so a store that wrote into it directly would wrongly succeed here.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0500), 0);
    EXPECT_THROW(store.save(SavedTracking{}), StorageError);
    EXPECT_THROW(store.exportSnapshot(Snapshot{}), StorageError);
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0700), 0);
    EXPECT_EQ(contents(store.trackingFile()), before);
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"tracking.json"});

    // A parent that cannot hold the missing data folder.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0500), 0);
    EXPECT_THROW(TrackingStore(tmp.path() / "Skyvane").exportSnapshot(Snapshot{}), StorageError);
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0700), 0);
}

TEST(TrackingStore, WriteFailingHalfwayRemovesItsTemporaryFile) {
    test::TempDir tmp;
    const fs::path file = tmp.path() / "tracking.json";
    writeFileAtomically(file, "old", true);

    // The file-size limit makes the write fail after the temporary file exists (root included).
    rlimit oldLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit fails
    // with an error that the code under test can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = oldLimit;
    // Only the soft limit is lowered; the hard limit stays, so even an unprivileged process can
    // raise it again. The 65,536 bytes written below cannot fit in 4096, so the write stops
    // partway.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(writeFileAtomically(file, std::string(64 * 1024, 'n'), true), StorageError);
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    // The failure comes before the rename, so the target keeps its old contents.
    EXPECT_EQ(contents(file), "old");
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"tracking.json"});
}

TEST(TrackingStore, StandardDirectoryFollowsXdgDataHome) {
    struct Case {
        const char* xdg; // nullptr: unset
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/xdg", "/home/u", "/data/xdg/Mossgate Applications/Skyvane"},
        {nullptr, "/home/u", "/home/u/.local/share/Mossgate Applications/Skyvane"},
        {"", "/home/u", "/home/u/.local/share/Mossgate Applications/Skyvane"},
        {"relative/dir", "/home/u",
         "/home/u/.local/share/Mossgate Applications/Skyvane"}, // relative is ignored
    };
    for (const auto& c : cases) {
        // A null pointer must not be streamed as text, so the unset case gets a label of its own.
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        // Both guards end with each round, so no case sees the variables of the one before it.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(TrackingStore::standardDirectory(), fs::path(c.expected));
    }
}

TEST(TrackingStore, PiecesAreWrittenAsOneFile) {
    const std::string big(3 << 20, 'b');
    // The cases cover no pieces at all, empty pieces between filled ones, and pieces large enough
    // for a write to stop in the middle of one. Linux takes at most 1024 pieces in one writev, so
    // 2000 need at least two calls.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"{", "", "}"},
        {std::string(70000, 'a'), "", big, "tail"},
        std::vector<std::string>(2000, "x"), // more pieces than one writev call takes
    };
    for (const auto& pieces : cases) {
        SCOPED_TRACE(pieces.size());
        test::TempDir tmp;
        // The views point into pieces without copying, so those strings must outlive the write.
        const std::vector<std::string_view> views(pieces.begin(), pieces.end());
        const FileStamp stamp = writeFileAtomically(tmp.path() / "state.json", views, false);
        std::string whole;
        for (const auto& p : pieces)
            whole += p;
        EXPECT_EQ(contents(tmp.path() / "state.json"), whole);
        // The returned stamp has to describe the file as found under its final name, after the
        // rename.
        EXPECT_EQ(stampOf(tmp.path() / "state.json"), stamp);
        EXPECT_EQ(modeOf(tmp.path() / "state.json"), 0600u);
        EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"state.json"});
    }
}

TEST(TrackingStore, OpeningRemovesOnlyOurStaleTemporaries) {
    test::TempDir tmp;
    const TrackingStore store(tmp.path() / "Skyvane");
    const SavedTracking saved = sampleTracking();
    store.save(saved);
    store.exportSnapshot(sampleSnapshot());
    const std::string tracking = contents(store.trackingFile());
    const std::string state = contents(store.stateFile());

    enum Kind { file, folder, link };
    // One entry put in the data folder before the engine opens: its age is set back by ageSeconds,
    // and removed tells whether the opening should delete it.
    struct Plant {
        const char* name;
        Kind kind;
        int ageSeconds;
        bool removed;
    };
    // To be removed, an entry must be a plain file named with a leading dot, tracking.json or
    // state.json, a dot and six letters or digits, and must be old enough: 120 seconds is, 10 is
    // not. So bak is too short, ab-cde has a hyphen and ABCDEFG has seven characters.
    const std::vector<Plant> plants = {
        {".tracking.json.Ab12Cd", file, 120, true},
        {".state.json.zz99YY", file, 3600 * 24 * 30, true},
        {".tracking.json.Qw3rty", file, 10, false}, // may be a write in progress
        {".state.json.Fresh1", file, 0, false},
        {".tracking.json.bak", file, 120, false},
        {".tracking.json.ab-cde", file, 120, false},
        {".tracking.json.ABCDEFG", file, 120, false},
        {"tracking.json.ABCDEF", file, 120, false},
        {".other.json.ABCDEF", file, 120, false},
        {".state.json.DIR123", folder, 120, false},
        {".state.json.LNK123", link, 120, false},
        {"notes.txt", file, 120, false},
    };
    const fs::path outside = tmp.path() / "outside.txt";
    putFile(outside, "not ours");
    for (const auto& plant : plants) {
        const fs::path path = store.directory() / plant.name;
        if (plant.kind == file)
            putFile(path, std::string("leftover ") + plant.name);
        else if (plant.kind == folder)
            fs::create_directory(path);
        else
            fs::create_symlink(outside, path);
        const timespec when{::time(nullptr) - plant.ageSeconds, 0};
        const timespec times[2] = {when, when};
        // The time is set after the entry is made, since writing would refresh it.
        // AT_SYMLINK_NOFOLLOW ages the link itself instead of the file it points to.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << plant.name;
    }
    // Old real files are never temporaries.
    const timespec old{::time(nullptr) - 3600, 0};
    const timespec olds[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, store.trackingFile().c_str(), olds, 0), 0);
    // The link's target is an old file too, so a cleanup that followed links would take the link.
    ASSERT_EQ(::utimensat(AT_FDCWD, outside.c_str(), olds, 0), 0);

    // Constructing the engine runs the cleanup; the test does not call removeStaleTemporaries
    // itself.
    LiveEngine engine(store, {});

    for (const auto& plant : plants)
        EXPECT_EQ(fs::exists(fs::symlink_status(store.directory() / plant.name)), !plant.removed)
            << plant.name;
    EXPECT_EQ(contents(outside), "not ours");
    EXPECT_EQ(contents(store.trackingFile()), tracking);
    EXPECT_EQ(contents(store.stateFile()), state);
    EXPECT_EQ(engine.creators(), saved.creators);
}

TEST(TrackingStore, OpeningWithoutADataFolderCreatesNothing) {
    test::TempDir tmp;
    const TrackingStore store(tmp.path() / "Skyvane");
    // Both the cleanup and the load must accept that the folder is missing, without throwing and
    // without creating it.
    LiveEngine engine(store, {});
    EXPECT_TRUE(entries(tmp.path()).empty());
}
