// The companion's reader of state.json: whatever the file holds, it shows the decoded snapshot of
// schema version 1 or nothing, and never throws.
#include "SkyvaneCore/model/ModelJson.h"
#include "SkyvaneDeck/StateFileReader.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace skyvane;

namespace {

// The reader stats a real file before it reads; the bytes themselves come from the input.
char gStateFile[] = "/tmp/skyvane-fuzz-state-XXXXXX";

const std::filesystem::path& stateFile() {
    static const std::filesystem::path path = [] {
        const int fd = ::mkstemp(gStateFile);
        if (fd < 0)
            std::abort();
        ::close(fd);
        std::atexit([] { ::unlink(gStateFile); });
        return std::filesystem::path(gStateFile);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    StateFileReader reader(stateFile(), [&bytes](const std::filesystem::path&) { return bytes; });
    std::optional<Snapshot> shown;
    try {
        shown = reader.read();
    } catch (const std::exception& e) {
        fuzz::fail(std::string("the reader threw: ") + e.what());
    }
    std::optional<Snapshot> expected;
    try {
        expected = decodeSnapshot(bytes);
        if (expected->schemaVersion != 1)
            expected.reset();
    } catch (const std::exception&) {
    }
    fuzz::check(shown == expected, "the reader shows other than the file's snapshot");
    if (shown)
        fuzz::checkRoundTrip(*shown);
    return 0;
}
