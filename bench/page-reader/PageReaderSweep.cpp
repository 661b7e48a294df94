// Stands in for the app's side of page reads: idles, reads the pages given on the command line
// three at a time through the helper, then idles again while measure.sh samples its memory.
// Usage: page-reader-sweep <helper> <idle seconds> <after seconds> <url>...
#include "SkyvaneApp/Desktop/PageReaderClient.h"
#include "SkyvaneCore/pages/PublicPageProbe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace skyvane;

namespace {

void mark(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// TikTok live pages are "/@handle/live"; every other page is read as a Whatnot profile.
Platform platformOf(const std::string& url) {
    return url.find("/@") != std::string::npos ? Platform::tiktok : Platform::whatnot;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <helper> <idle seconds> <after seconds> <url>...\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> urls(argv + 4, argv + argc);
    PageReaderClient client(argv[1]);
    PublicPageProbe probe(client, [](const std::string&) {});
    mark("idle");
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));

    mark("sweep-start");
    const auto started = std::chrono::steady_clock::now();
    std::size_t next = 0;
    int ok = 0;
    std::vector<std::future<bool>> inFlight;
    auto start = [&] {
        const std::string url = urls[next++];
        inFlight.push_back(std::async(std::launch::async, [&probe, url] {
            try {
                probe.read(url, platformOf(url));
                return true;
            } catch (const std::exception&) {
                return false;
            }
        }));
    };
    while (next < urls.size() && inFlight.size() < 3)
        start();
    while (!inFlight.empty()) {
        ok += inFlight.front().get() ? 1 : 0;
        inFlight.erase(inFlight.begin());
        if (next < urls.size())
            start();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    mark("sweep-end wall=" + std::to_string(wall) + " answered=" + std::to_string(ok) + "/" +
         std::to_string(urls.size()));

    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[3])));
    mark("after helper=" + std::to_string(client.helperPid()));
    return 0;
}
