#pragma once

#include "SkyvaneApp/Desktop/NotificationRequest.h"

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <filesystem>
#include <functional>
#include <optional>

namespace skyvane {

// The alerts a notification server may still report a click on, by the server's unique bus name
// and its number for the alert, each with the request it showed (identifier and user info).
// Optionally kept in a file so that a click after a restart still finds its link: small (at most
// kLimit entries, at most kMaxFileBytes), pruned when an alert closes and after kLifetimeSeconds.
// Written whole and atomically (0600); temporaries that a crash left are removed on loading; a
// file that cannot be read (or is too large to be ours) is left untouched and nothing is kept in
// it for the run. One thread.
class DeliveredAlerts {
public:
    static constexpr int kLimit = 200;
    // The file as written never exceeds this (kLimit alerts of 5 KiB, some twenty times what an
    // alert takes); a larger one is unreadable.
    static constexpr qsizetype kMaxFileBytes = 1024 * 1024;
    static constexpr qint64 kLifetimeSeconds = 24 * 60 * 60;
    using Now = std::function<QDateTime()>;

    // An empty `file`: kept in memory only.
    explicit DeliveredAlerts(std::filesystem::path file = {}, Now now = {});

    void insert(const QString& server, uint id, const NotificationRequest& request);
    std::optional<NotificationRequest> find(const QString& server, uint id);
    void remove(const QString& server, uint id);
    // Every alert of a server that has gone.
    void forgetServer(const QString& server);

private:
    struct Entry {
        NotificationRequest request;
        QDateTime postedAt;
    };
    using Key = QPair<QString, uint>;

    void load();
    bool prune(); // whether anything was dropped
    void save() const;

    std::filesystem::path m_file;
    Now m_now;
    bool m_keep = false; // the file may be written
    QHash<Key, Entry> m_entries;
};

} // namespace skyvane
