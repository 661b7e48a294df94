// The application's single model over the real desktop services; used by the entry only.
#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Desktop/FreedesktopNotificationCenter.h"
#include "SkyvaneApp/Desktop/InstalledIcon.h"
#include "SkyvaneApp/Desktop/LibsecretStore.h"
#include "SkyvaneApp/Desktop/LogindSessionEvents.h"
#include "SkyvaneApp/Desktop/PageReaderClient.h"
#include "SkyvaneApp/Desktop/ProcessUrlOpener.h"
#include "SkyvaneApp/Desktop/XdgAutostartLoginItem.h"
#include "SkyvaneCore/http/CurlTransport.h"
#include "SkyvaneCore/pages/PublicPageProbe.h"
#include "SkyvaneCore/store/TrackingStore.h"

#include <QCoreApplication>

namespace skyvane {

std::string AppModel::compiledTwitchClientID() {
#ifdef SKYVANE_TWITCH_CLIENT_ID
    // The macro has to expand to something a std::string can be made from, such as a string
    // literal. The value reaches twitchClientID and platformAvailable through the services.
    return SKYVANE_TWITCH_CLIENT_ID;
#else
    return "";
#endif
}

// `http` matters on the first call only; later calls return the existing model and ignore theirs.
// The QCoreApplication must already exist, since the path and arguments are read from it here.
AppModel& AppModel::shared(std::shared_ptr<const HTTPTransport> http) {
    // Lives until the process ends, so nothing waits on its workers at exit.
    static AppModel* const model = [&http] {
        auto client = std::make_shared<PageReaderClient>();
        auto probe = std::make_shared<PublicPageProbe>(*client);
        Services services;
        // Set before the notification center is built, because that derives its file path from it.
        services.dataDirectory = TrackingStore::standardDirectory();
        services.secrets = std::make_shared<LibsecretStore>();
        services.http = http ? std::move(http) : std::make_shared<CurlTransport>();
        // The probe was given the client by reference, so the closure holds both shared pointers
        // and keeps the client alive as long as the probe can be called.
        services.readPage = [client, probe](const std::string& url, Platform platform, std::stop_token stop) {
            return probe->read(url, platform, stop);
        };
        // Kept beside the watchlist, so a click on an alert from an earlier run still opens its link.
        services.notifications = std::make_shared<FreedesktopNotificationCenter>(
            QDBusConnection::sessionBus(), FreedesktopNotificationCenter::Options{
                                               .callTimeoutMs = 4000,
                                               .deliveredFile = services.dataDirectory / "notifications.json",
                                               .now = {},
                                               .imagePath = InstalledIcon::find()});
        services.loginItem =
            std::make_shared<XdgAutostartLoginItem>(QCoreApplication::applicationFilePath().toStdString());
        services.urlOpener = std::make_shared<ProcessUrlOpener>();
        services.sessionEvents = std::make_shared<LogindSessionEvents>();
        // The program's own path comes first in this list. That is harmless to platformAvailable,
        // which searches for an exact flag.
        for (const auto& argument : QCoreApplication::arguments())
            services.arguments.push_back(argument.toStdString());
        services.builtInTwitchClientID = compiledTwitchClientID();
        return new AppModel(std::move(services));
    }();
    return *model;
}

} // namespace skyvane
