/*
 * Derives live status from the seller account behind the access token, not from each creator's
 * page. fetch has readAccount collect the account's shows page by page over GraphQL, then draws
 * one verdict from them and applies it to every creator whose handle is the account's username.
 * Other creators are reported as unsupported. Offline needs proof: the whole list was read and
 * every show is settled; otherwise the status stays unknown.
 */
#include "SkyvaneCore/adapters/whatnot/WhatnotSellerAdapter.h"

#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/http/Cancellation.h"
#include "SkyvaneCore/http/HTTP.h"
#include "SkyvaneCore/model/Hosts.h"

#include <algorithm>
#include <array>
#include <set>

namespace skyvane {

namespace {

constexpr double kTtl = 180;
// The fields asked for here must agree with the from_json functions below, which do the decoding.
// Each page holds up to 100 shows.
constexpr std::string_view kQuery =
    "query Skyvane($after:String){me{username displayName} livestreams(first:100,after:$after,reverse:true)"
    "{pageInfo{hasNextPage endCursor} edges{node{id title status endedAt visibility}}}}";

// A missing or unlisted status is not settled, which keeps the account from being called offline
// on a value this code does not recognise.
bool isSettled(const std::optional<std::string>& status) {
    constexpr std::array<std::string_view, 4> kSettled = {"CREATED", "STOPPED", "ENDED", "CANCELLED"};
    return status && std::find(kSettled.begin(), kSettled.end(), *status) != kSettled.end();
}

// Gives nullopt when optionalMember finds no value, and otherwise decodes through the from_json
// overload for T.
template <class T> std::optional<T> optionalRecord(const nlohmann::json& j, std::string_view key) {
    const auto* value = json::optionalMember(j, key);
    if (!value)
        return std::nullopt;
    return value->get<T>();
}

template <class T> std::vector<T> arrayOf(const nlohmann::json& array) {
    std::vector<T> out;
    for (const auto& element : array)
        out.push_back(element.get<T>());
    return out;
}

} // namespace

// What the pages say: the account (same on every page) and its shows in reply order.
struct WhatnotSellerAdapter::Account {
    User me;
    std::vector<Show> shows;
    // True only when the last page read said that no page follows. Without it the shows may be
    // just part of the list.
    bool complete = false;
};

WhatnotSellerAdapter::WhatnotSellerAdapter(std::shared_ptr<const HTTPTransport> http,
                                           SecretProvider accessToken)
    : m_http(std::move(http)), m_accessToken(std::move(accessToken)) {}

HTTPRequest WhatnotSellerAdapter::pageRequest(const std::string& accessToken,
                                              const std::optional<std::string>& after) {
    HTTPRequest r =
        HTTP::request("https://" + std::string(hosts::kWhatnotApi) + "/seller-api/graphql", {},
                      {{"Authorization", "Bearer " + accessToken}, {"Content-Type", "application/json"}});
    r.method = "POST";
    nlohmann::json variables = nlohmann::json::object();
    // The first page sends an empty variables object, later ones the cursor of the page before.
    if (after)
        variables["after"] = *after;
    const nlohmann::json body = {{"query", kQuery}, {"variables", variables}};
    // The replace handler swaps invalid UTF-8 for the replacement character, where the default
    // handler would throw.
    r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

// Follows the cursors until the list ends or cannot be continued. A bad page throws and discards
// what was read; a cursor that leads nowhere returns the shows so far with complete still false.
WhatnotSellerAdapter::Account WhatnotSellerAdapter::readAccount(const std::string& token, TimePoint now,
                                                                std::stop_token stop) const {
    Account account;
    std::optional<std::string> cursor;
    std::set<std::string> seenCursors;
    for (int page = 1;; ++page) {
        throwIfCancelled(stop);
        const auto envelope =
            HTTP::decode<Envelope>(HTTP::checked(m_http->send(pageRequest(token, cursor), stop), now));
        // A reply that carries errors is rejected even if it has data too. The tests run from the
        // outside in, so each optional is known to be set before it is dereferenced.
        if ((envelope.errors && !envelope.errors->empty()) || !envelope.data || !envelope.data->me ||
            !envelope.data->me->username || envelope.data->me->username->empty() ||
            !envelope.data->livestreams)
            throw AdapterError::invalidResponse();
        const User& me = *envelope.data->me;
        // Pages from two accounts must not be mixed. The first page is exempt because account.me
        // has no username yet.
        if (page > 1 && !equalsIgnoringAsciiCase(*account.me.username, *me.username))
            throw AdapterError::invalidResponse();
        account.me = me;
        const Connection& streams = *envelope.data->livestreams;
        for (const auto& edge : streams.edges)
            account.shows.push_back(edge.node);
        if (!streams.pageInfo.hasNextPage) {
            account.complete = true;
            return account;
        }
        const auto& next = streams.pageInfo.endCursor;
        // A missing, empty or repeated cursor ends the reading, as does the page limit.
        // Remembering all cursors also catches longer cycles, such as A, B, A, and not just an
        // immediate repeat.
        if (!next || next->empty() || seenCursors.contains(*next) || page == kMaxPages)
            return account;
        seenCursors.insert(*next);
        cursor = next;
    }
}

ObservationMap WhatnotSellerAdapter::fetch(const std::vector<Creator>& creators, TimePoint now,
                                           std::stop_token stop) const {
    if (creators.empty())
        return {};
    const std::string token = m_accessToken();
    if (token.empty())
        throw AdapterError::notConnected();
    const Account account = readAccount(token, now, stop);

    // A show with an end time is not live even if its status still says PLAYING. An absent status
    // compares unequal.
    const auto live = std::find_if(account.shows.begin(), account.shows.end(),
                                   [](const Show& s) { return s.status == "PLAYING" && !s.endedAt; });
    // all_of is true for an empty list, so a fully read account without shows counts as settled
    // and therefore offline.
    const bool settled = account.complete && std::all_of(account.shows.begin(), account.shows.end(),
                                                         [](const Show& s) { return isSettled(s.status); });
    ObservationMap result;
    for (const auto& creator : creators) {
        // readAccount returns only with a non-empty username, so the dereference holds.
        const bool covered = equalsIgnoringAsciiCase(creator.handle, *account.me.username);
        // A live show wins even when the list is incomplete, since further pages could not undo
        // it. A single PLAYING show with an end time is neither live nor settled, so the state is
        // unknown.
        const LiveState state = !covered                      ? LiveState::unsupported
                                : live != account.shows.end() ? LiveState::live
                                : settled                     ? LiveState::offline
                                                              : LiveState::unknown;
        Observation o = Observation::make(state, now, kTtl);
        o.streamURL = creator.profileURL();
        if (!covered) {
            o.message =
                "This connection covers a different account. Live status is unavailable for this creator.";
        } else {
            o.displayName = account.me.displayName;
            if (state == LiveState::live) {
                // Live state implies that the iterator is not at the end, so it can be
                // dereferenced here.
                o.title = live->title;
                o.sessionID = live->id;
                o.message = "This creator is live. Click to open their profile.";
            } else if (state == LiveState::unknown) {
                o.message = "Live status could not be confirmed.";
            }
        }
        result[creator.id] = o;
    }
    return result;
}

void from_json(const nlohmann::json& j, WhatnotSellerAdapter::GraphError& error) {
    json::requireObject(j, "error");
    error.message = json::requireString(j, "message");
}

void from_json(const nlohmann::json& j, WhatnotSellerAdapter::User& user) {
    json::requireObject(j, "me");
    user.username = json::optionalString(j, "username");
    user.displayName = json::optionalString(j, "displayName");
}

void from_json(const nlohmann::json& j, WhatnotSellerAdapter::PageInfo& info) {
    json::requireObject(j, "pageInfo");
    info.hasNextPage = json::requireBool(j, "hasNextPage");
    info.endCursor = json::optionalString(j, "endCursor");
}

void from_json(const nlohmann::json& j, WhatnotSellerAdapter::Show& show) {
    json::requireObject(j, "node");
    show.id = json::requireString(j, "id");
    show.title = json::requireString(j, "title");
    // Optional so that a show without a status still decodes; isSettled then keeps it from
    // counting towards offline.
    show.status = json::optionalString(j, "status");
    show.endedAt = json::optionalString(j, "endedAt");
    show.visibility = json::optionalString(j, "visibility");
}

void from_json(const nlohmann::json& j, WhatnotSellerAdapter::Edge& edge) {
    json::requireObject(j, "edge");
    edge.node = json::member(j, "node").get<WhatnotSellerAdapter::Show>();
}

void from_json(const nlohmann::json& j, WhatnotSellerAdapter::Connection& connection) {
    json::requireObject(j, "livestreams");
    connection.pageInfo = json::member(j, "pageInfo").get<WhatnotSellerAdapter::PageInfo>();
    connection.edges = arrayOf<WhatnotSellerAdapter::Edge>(json::requireArray(j, "edges"));
}

void from_json(const nlohmann::json& j, WhatnotSellerAdapter::Payload& payload) {
    json::requireObject(j, "data");
    // Both parts are optional here so that a reply with errors and partial data decodes;
    // readAccount decides whether what is present is enough.
    payload.me = optionalRecord<WhatnotSellerAdapter::User>(j, "me");
    payload.livestreams = optionalRecord<WhatnotSellerAdapter::Connection>(j, "livestreams");
}

void from_json(const nlohmann::json& j, WhatnotSellerAdapter::Envelope& envelope) {
    json::requireObject(j, "envelope");
    envelope.data = optionalRecord<WhatnotSellerAdapter::Payload>(j, "data");
    const auto* errors = json::optionalMember(j, "errors");
    // An absent list and an empty one both pass readAccount, but a value of another type is a
    // decoding error.
    if (errors) {
        if (!errors->is_array())
            throw DecodeError("The value of “errors” is not an array.");
        envelope.errors = arrayOf<WhatnotSellerAdapter::GraphError>(*errors);
    } else {
        // Clears errors left in a reused envelope, which would otherwise make a good reply look
        // failed.
        envelope.errors.reset();
    }
}

} // namespace skyvane
