/*
 * Checks how Creator::create cleans and refuses handles and names, and how profileURL() turns a
 * stored handle into a link. make() runs create() with a random ID, and refusal() reduces a
 * rejected handle to its error text. The links are then put to SafeLink::allows, so the two must
 * agree on each platform's address form.
 */
#include "SkyvaneCore/model/Creator.h"

#include "SkyvaneCore/model/InputError.h"
#include "SkyvaneCore/model/SafeLink.h"

#include <gtest/gtest.h>

using namespace skyvane;

namespace {

// These texts are compared word for word with what the InputError says, so a change of wording
// must be made in both places.
constexpr const char* kUrlText = "Enter a creator username, not a full URL.";
constexpr const char* kYouTubeText = "YouTube needs its 24-character channel ID, starting with UC.";
constexpr const char* kKickText = "Kick usernames must be 25 characters or fewer.";

Creator make(Platform p, const std::string& handle, const std::string& name = "") {
    return Creator::create(Uuid::random(), p, handle, name, true);
}

// Returns an empty string when the handle is accepted. That equals none of the expected texts, so
// a missing refusal still fails the caller.
std::string refusal(Platform p, const std::string& handle) {
    try {
        make(p, handle);
    } catch (const InputError& e) {
        EXPECT_EQ(e.kind(), InputError::Kind::invalid);
        return e.what();
    }
    return "";
}

} // namespace

TEST(Creator, NormalisesHandleAndName) {
    // Outer blanks and leading @ signs are removed. The handle is then lower-cased, while the
    // name, when none is given, takes the same text with its case kept.
    const Creator c = make(Platform::twitch, "  @@MixedCase_User\n");
    EXPECT_EQ(c.handle, "mixedcase_user");
    EXPECT_EQ(c.name, "MixedCase_User");
    EXPECT_FALSE(c.avatarURL);
    EXPECT_TRUE(c.notifications);

    // A blank name counts as missing and falls back to the handle, but a name with visible text
    // keeps its outer blanks.
    EXPECT_EQ(make(Platform::twitch, "abc", "   ").name, "abc");
    EXPECT_EQ(make(Platform::twitch, "abc", " Spaced Name ").name, " Spaced Name ");
    EXPECT_EQ(make(Platform::twitch, "abc", std::string(150, 'n')).name, std::string(100, 'n'));
    // Cut by characters, not bytes: 150 two-byte letters keep 100 of them whole.
    std::string accented;
    for (int i = 0; i < 150; ++i)
        accented += "é";
    EXPECT_EQ(make(Platform::twitch, "abc", accented).name.size(), 200u);
    // User-perceived characters: combining marks, emoji sequences and flags stay whole.
    std::string combining, family, flags;
    for (int i = 0; i < 101; ++i) {
        combining += "e\u0301";
        family += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
        flags += "\U0001F1EB\U0001F1F7";
    }
    // Each expected size is 100 units times the bytes of one unit: 3 for e with its accent, 18 for
    // a family (three 4-byte emoji and two 3-byte joiners) and 8 for a flag (two 4-byte letters).
    // Cutting at 100 code points would split them.
    EXPECT_EQ(make(Platform::twitch, "abc", combining).name, combining.substr(0, 300));
    EXPECT_EQ(make(Platform::twitch, "abc", family).name, family.substr(0, 1800));
    EXPECT_EQ(make(Platform::twitch, "abc", flags).name, flags.substr(0, 800));
    // Unicode blanks and line breaks are trimmed like ASCII ones.
    const Creator spaced = make(Platform::twitch, "\u2005\u3000@Bob\u00A0\u2028", "\u2003\u1680");
    // The name passed here consists of Unicode blanks only, so it counts as missing too and the
    // handle's text is used.
    EXPECT_EQ(spaced.handle, "bob");
    EXPECT_EQ(spaced.name, "Bob");

    const std::string channel = "UCabcdefghijklmnopqrstuv";
    ASSERT_EQ(channel.size(), 24u);
    // Unlike the Twitch handle above, a channel ID keeps its upper-case letters.
    EXPECT_EQ(make(Platform::youtube, channel).handle, channel);
    EXPECT_EQ(make(Platform::kick, std::string(25, 'k')).handle, std::string(25, 'k'));
}

TEST(Creator, RefusesHandlesWithTheFirstFailingText) {
    // UC/bad breaks two rules, a forbidden slash and the wrong length, and gets the general text,
    // which fixes the order of the checks. Lower-case uc fails although it has 24 characters; the
    // row after it has the right prefix but only 23.
    const struct {
        Platform platform;
        std::string handle;
        const char* text;
    } cases[] = {
        {Platform::twitch, "https://www.twitch.tv/someone", kUrlText},
        {Platform::twitch, std::string(101, 'a'), kUrlText},
        {Platform::twitch, "caf\xC3\xA9", kUrlText},
        {Platform::twitch, "two words", kUrlText},
        {Platform::twitch, "in@side", kUrlText},
        {Platform::twitch, "  @@ ", kUrlText},
        {Platform::twitch, "..", kUrlText},
        {Platform::whatnot, ".", kUrlText},
        {Platform::youtube, "ucabcdefghijklmnopqrstuv", kYouTubeText},
        {Platform::youtube, "UCabcdefghijklmnopqrstu", kYouTubeText},
        {Platform::youtube, "UC/bad", kUrlText},
        {Platform::kick, std::string(26, 'k'), kKickText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.platform, c.handle), c.text) << c.handle;
}

TEST(Creator, ProfileLinksPassTheirOwnPlatformOnly) {
    // The last row is a handle that create() accepts but whose link is only the site root, because
    // it is all digits on Kick.
    const struct {
        Platform platform;
        const char* handle;
        const char* link;
    } cases[] = {
        {Platform::whatnot, "seller", "https://www.whatnot.com/user/seller"},
        {Platform::poshmark, "closet", "https://poshmark.com/closet/closet"},
        {Platform::tiktok, "dancer", "https://www.tiktok.com/@dancer"},
        {Platform::facebook, "page.name", "https://www.facebook.com/page.name"},
        {Platform::twitch, "streamer", "https://www.twitch.tv/streamer"},
        {Platform::youtube, "UCabcdefghijklmnopqrstuv",
         "https://www.youtube.com/channel/UCabcdefghijklmnopqrstuv"},
        {Platform::kick, "kicker1", "https://kick.com/kicker1"},
        {Platform::kick, "123456", "https://kick.com/"},
    };
    for (const auto& c : cases) {
        const Creator creator = make(c.platform, c.handle);
        EXPECT_EQ(creator.profileURL(), c.link);
        // Tries each link against every platform, so a rule that is too loose fails here as surely
        // as one that refuses its own links.
        for (Platform other : kAllPlatforms)
            EXPECT_EQ(SafeLink::allows(creator.profileURL(), other), other == c.platform) << c.link;
    }
}

TEST(Creator, StoredHandlesThatCannotFormALinkFallBackToTheSiteRoot) {
    // Assigning the field below skips the checks in create(), so profileURL() has to cope with
    // such values itself.
    Creator c = make(Platform::twitch, "x");
    for (const char* bad : {"", ".", "..", "..."}) {
        c.handle = bad;
        EXPECT_EQ(c.profileURL(), "https://www.twitch.tv/") << bad;
    }
    c.handle = "a/../b?c#d e";
    // With /, ?, # and the space encoded, the handle stays a single path segment. The dots can
    // remain because they no longer form a segment of their own.
    EXPECT_EQ(c.profileURL(), "https://www.twitch.tv/a%2F..%2Fb%3Fc%23d%20e");
    EXPECT_TRUE(SafeLink::allows(c.profileURL(), Platform::twitch));
}
