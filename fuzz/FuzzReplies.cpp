/*
 * Turns one fuzz input into a list of HTTP replies and hands them out as a transport. The
 * constructor parses every piece up front, so send only picks an index and copies a reply.
 */
#include "fuzz/FuzzReplies.h"

#include <algorithm>
#include <charconv>

namespace skyvane::fuzz {

namespace {

std::string_view nextLine(std::string_view& text) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a newline the rest of the text is consumed; adding 1 to npos would wrap to 0, remove
    // nothing and keep the header loop running forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

HTTPReply replyFrom(std::string_view piece) {
    if (!piece.starts_with("HTTP/"))
        return HTTPReply::make(std::string(piece), 200, {});
    std::string_view statusLine = nextLine(piece);
    int status = 200;
    if (const auto space = statusLine.find(' '); space != std::string_view::npos) {
        const auto digits = statusLine.substr(space + 1);
        // Reads at most three characters, so "429 Too Many" gives 429; status stays 200 if no
        // number is found.
        std::from_chars(digits.data(), digits.data() + std::min<std::size_t>(digits.size(), 3), status);
    }
    std::vector<std::pair<std::string, std::string>> headers;
    for (std::string_view line = nextLine(piece); !line.empty(); line = nextLine(piece)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = line.substr(colon + 1);
        while (value.starts_with(' '))
            value.remove_prefix(1);
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return HTTPReply::make(std::string(piece), status, headers);
}

} // namespace

FuzzReplies::FuzzReplies(std::string_view input, Route route) : m_route(std::move(route)) {
    for (;;) {
        const auto end = input.find('\0');
        m_replies.push_back(replyFrom(input.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        input.remove_prefix(end + 1);
    }
}

HTTPReply FuzzReplies::send(const HTTPRequest& request, std::stop_token) const {
    // The counter is atomic and mutable because send is const and may be called from several
    // threads.
    const std::size_t index = m_route ? m_route(request) : m_next.fetch_add(1);
    // Even empty input yields one reply, so size() - 1 cannot wrap.
    return m_replies[std::min(index, m_replies.size() - 1)];
}

} // namespace skyvane::fuzz
