/*
 * Checks which links may be opened for a platform. SafeLink::allows takes the raw text and the
 * platform, and the answer depends on both: the same youtu.be link passes for YouTube and fails
 * for Twitch. A table covers spellings that URL parsers may read differently, and a loop then
 * applies the basic host rule to each platform.
 */
#include "SkyvaneCore/model/SafeLink.h"

#include <gtest/gtest.h>

using namespace skyvane;

TEST(SafeLink, AcceptsOnlyPlainHttpsLinksToThePlatformsOwnHosts) {
    const struct {
        const char* url;
        Platform platform;
        bool allowed;
    } cases[] = {
        {"https://www.twitch.tv/someone", Platform::twitch, true},
        {"https://twitch.tv/someone?x=1#y", Platform::twitch, true},
        {"https://WWW.TWITCH.TV/someone", Platform::twitch, true},
        {"https://www.twitch.tv", Platform::twitch, true},
        {"https://youtu.be/abc", Platform::youtube, true},
        {"https://youtu.be/abc", Platform::twitch, false},
        {"https://www.youtube.com/watch?v=abc", Platform::youtube, true},
        {"https://kick.com/x", Platform::kick, true},
        {"http://www.twitch.tv/someone", Platform::twitch, false},
        {"HTTPS://www.twitch.tv/someone", Platform::twitch, false},
        {"https://www.twitch.tv:443/someone", Platform::twitch, false},
        {"https://user@www.twitch.tv/", Platform::twitch, false},
        {"https://@www.twitch.tv/", Platform::twitch, false},
        {"https://user:pw@www.twitch.tv/", Platform::twitch, false},
        {"https://evil.com@www.twitch.tv/", Platform::twitch, false},
        {"https://www.twitch.tv@evil.com/", Platform::twitch, false},
        {"https://m.twitch.tv/someone", Platform::twitch, false},
        {"https://id.twitch.tv/oauth2", Platform::twitch, false},
        {"https://www.kick.com/x", Platform::twitch, false},
        {"https://twitch.tv.evil.com/", Platform::twitch, false},
        {"https:///someone", Platform::twitch, false},
        {"https://", Platform::twitch, false},
        {"https://www.twitch.tv./someone", Platform::twitch, false},
        {"https://www.twitch.tv\\@evil.com/", Platform::twitch, false},
        {"https://evil.com\\www.twitch.tv/", Platform::twitch, false},
        {"https://www.twitch.tv/some one", Platform::twitch, false},
        {" https://www.twitch.tv/x", Platform::twitch, false},
        {"https://www.twitch.tv/x\n", Platform::twitch, false},
        {"https://www.twitch.tv/x\t", Platform::twitch, false},
        {"https://www.twitch.tv/x\x7f", Platform::twitch, false},
        {"https://%77ww.twitch.tv/x", Platform::twitch, false},
        {"https://www.twitch%2Etv/x", Platform::twitch, false},
        {"https://www.twit\xD1\x81h.tv/x", Platform::twitch, false}, // Cyrillic es
        {"https://xn--twtch-9ra.tv/x", Platform::twitch, false},
        {"javascript://www.twitch.tv/%0aalert(1)", Platform::twitch, false},
        {"", Platform::twitch, false},
    };
    // Streams the link on failure, since all cases share this line.
    for (const auto& c : cases)
        EXPECT_EQ(SafeLink::allows(c.url, c.platform), c.allowed) << c.url;
}

TEST(SafeLink, EveryPlatformAcceptsItsBareAndWwwDomain) {
    for (Platform p : kAllPlatforms) {
        const std::string domain(webDomain(p));
        EXPECT_TRUE(SafeLink::allows("https://" + domain + "/", p));
        EXPECT_TRUE(SafeLink::allows("https://www." + domain + "/", p));
        // Subdomains are not covered by the bare domain: apart from www, a prefix such as api is
        // refused.
        EXPECT_FALSE(SafeLink::allows("https://api." + domain + "/", p));
    }
}
