/*
 * Builds a run's connection in steps: open() makes the jar and the client, connect() puts the
 * portal connection on top. connect() dereferences the client, so open() has to come first, and
 * set_notice() too if the record's host is to be used.
 */
#include "run/run_connection.h"

#include "run/front_end.h"

namespace velmora {

RunConnection::RunConnection(AppSettings app, std::filesystem::path data_dir, Opening opening)
    : app_(std::move(app)), data_dir_(std::move(data_dir)) {
    if (opening == Opening::at_once) {
        open();
    }
}

RunConnection::~RunConnection() = default;

void RunConnection::read_notice(NoticeRecord& record, const NoticeReadHooks& hooks) const {
    // Threads that arrive during the first read wait here until the string is made; if making it
    // throws, the next read tries again.
    std::call_once(notice_connection_made_,
                   [this] { notice_connection_ = notice_connection_for(app_, data_dir_); });
    read_notice_record(record, notice_connection_, app_.download_address, hooks);
}

PortalHosts RunConnection::portal_hosts(bool& fell_back) const {
    return portal_hosts_for(app_, notice_, fell_back);
}

void RunConnection::open() {
    // opened() looks at the client, which is made last, so an open() that threw midway can be
    // repeated.
    if (opened()) {
        return;
    }
    // Copies side by side, each with another account, keep their cookies apart.
    instance_ = take_instance("Velmora");
    jar_ = std::make_unique<CookieJar>(instance_.cookie_folder);
    http_ = std::make_unique<HttpClient>(*jar_, http_options_for(app_));
}

bool RunConnection::connect() {
    bool fell_back = false;
    // Worked out even when the connection exists, so a second call still reports the fallback.
    PortalHosts hosts = portal_hosts(fell_back);
    if (!portal_) {
        portal_ = std::make_unique<PortalConnection>(*http_, std::move(hosts));
    }
    return fell_back;
}

}  // namespace velmora
