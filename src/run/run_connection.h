#pragma once
// What ties a run to the maker and to the portal, made the same way for every front-end from
// velmora.ini and the data folder: the notice record, this copy's instance mark and private
// cookie folder, the cookie jar in that folder, the HTTP client over the jar, and the portal
// connection over the client. Made in steps, each once, because the front-ends need them at
// different moments: the headless program reads the notice record before it takes an instance
// (and takes none when it has no password); the desktop has the client from its start, for
// the announcement page, and connects when the launcher starts the run. Torn down in reverse:
// the portal connection before the client, the client before the jar, and the jar (which
// saves into the cookie folder) before the instance mark is let go.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "maker/notice_record.h"
#include "platform/instance_lock.h"
#include "portal/portal_connection.h"
#include "settings/app_settings.h"
#include "web/cookie_jar.h"
#include "web/http_client.h"

namespace velmora {

class RunConnection {
public:
    enum class Opening {
        later,    // open() when the run needs the client
        at_once,  // open() now: the client from the start
    };
    RunConnection(AppSettings app, std::filesystem::path data_dir,
                  Opening opening = Opening::later);
    ~RunConnection();
    RunConnection(const RunConnection&) = delete;
    RunConnection& operator=(const RunConnection&) = delete;

    const std::filesystem::path& data_dir() const { return data_dir_; }

    // One read of the notice service into `record` (read_notice_record): velmora.ini's
    // service, else the local default database, made at the first read. Any thread: it
    // changes nothing the other steps use.
    void read_notice(NoticeRecord& record, const NoticeReadHooks& hooks) const;
    // The record the run goes by, once it is read.
    void set_notice(NoticeRecord record) { notice_ = std::move(record); }
    const NoticeRecord& notice() const { return notice_; }
    // The portal's two hosts by the notice record; `fell_back` when it named none and the
    // built-in host stands in (the caller says so).
    PortalHosts portal_hosts(bool& fell_back) const;

    // Takes this copy's instance number and private cookie folder, and makes the jar in it
    // and the client over the jar: before any web request. Once; a second call changes nothing.
    void open();
    bool opened() const { return http_ != nullptr; }
    CookieJar& jar() { return *jar_; }
    HttpClient& http() { return *http_; }

    // Makes the portal connection over the client at portal_hosts(), after open() and
    // set_notice(); true when the built-in host stands in. Once; a second call keeps the
    // first connection.
    bool connect();
    bool connected() const { return portal_ != nullptr; }
    const PortalConnection& portal() const { return *portal_; }

private:
    const AppSettings app_;
    const std::filesystem::path data_dir_;
    // The notice service's connection string, made at the first read (it may create the
    // local default database then).
    mutable std::once_flag notice_connection_made_;
    mutable std::string notice_connection_;
    NoticeRecord notice_;
    InstanceCookies instance_;  // held until the jar below has saved
    std::unique_ptr<CookieJar> jar_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<PortalConnection> portal_;  // last: it uses the client
};

}  // namespace velmora
