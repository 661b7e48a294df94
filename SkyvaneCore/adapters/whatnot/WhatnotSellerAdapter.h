#pragma once

#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/engine/SecretProvider.h"
#include "SkyvaneCore/http/HTTPRequest.h"
#include "SkyvaneCore/http/HTTPTransport.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace skyvane {

// The seller token owner's own Whatnot account through the seller GraphQL API: the account name and
// its livestreams, up to 20 pages of 100, one after another. Other creators are not covered.
// Any failure fails the whole check. Stateless; fetch may run on any thread.
class WhatnotSellerAdapter : public PlatformAdapter {
public:
    static constexpr int kMaxPages = 20;

    struct GraphError {
        std::string message;
    };
    struct User {
        std::optional<std::string> username;
        std::optional<std::string> displayName;
    };
    struct PageInfo {
        bool hasNextPage = false;
        std::optional<std::string> endCursor;
    };
    struct Show {
        std::string id;
        std::string title;
        std::optional<std::string> status;
        std::optional<std::string> endedAt;
        std::optional<std::string> visibility;
    };
    struct Edge {
        Show node;
    };
    struct Connection {
        PageInfo pageInfo;
        std::vector<Edge> edges;
    };
    struct Payload;
    struct Envelope;

    WhatnotSellerAdapter(std::shared_ptr<const HTTPTransport> http, SecretProvider accessToken);

    Platform platform() const override { return Platform::whatnot; }
    double interval() const override { return 60; }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override;

    // POST of the account-and-livestreams query; "after" only when a cursor is given.
    static HTTPRequest pageRequest(const std::string& accessToken, const std::optional<std::string>& after);

private:
    struct Account;
    Account readAccount(const std::string& token, TimePoint now, std::stop_token stop) const;

    std::shared_ptr<const HTTPTransport> m_http;
    SecretProvider m_accessToken;
};

// Defined after the class: clang does not see a nested type with member initialisers as
// default-constructible until the enclosing class is complete, which optional<> needs.
struct WhatnotSellerAdapter::Payload {
    std::optional<User> me;
    std::optional<Connection> livestreams;
};
struct WhatnotSellerAdapter::Envelope {
    std::optional<Payload> data;
    std::optional<std::vector<GraphError>> errors;
};

void from_json(const nlohmann::json& j, WhatnotSellerAdapter::GraphError& error);
void from_json(const nlohmann::json& j, WhatnotSellerAdapter::User& user);
void from_json(const nlohmann::json& j, WhatnotSellerAdapter::PageInfo& info);
void from_json(const nlohmann::json& j, WhatnotSellerAdapter::Show& show);
void from_json(const nlohmann::json& j, WhatnotSellerAdapter::Edge& edge);
void from_json(const nlohmann::json& j, WhatnotSellerAdapter::Connection& connection);
void from_json(const nlohmann::json& j, WhatnotSellerAdapter::Payload& payload);
void from_json(const nlohmann::json& j, WhatnotSellerAdapter::Envelope& envelope);

} // namespace skyvane
