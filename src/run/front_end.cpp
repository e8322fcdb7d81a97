/*
 * Derives a run's connection string, hosts, time-outs and engine dependencies from the settings
 * and the notice record, in plain functions that keep no state.
 */
#include "run/front_end.h"

#include <random>


namespace velmora {

std::string notice_connection_for(const AppSettings& app, const std::filesystem::path& data_dir) {
    // The default is worked out only when the setting is empty, as that call may create the local
    // database.
    return app.notice_connection.empty() ? default_notice_connection(data_dir, app.builtin_host)
                                         : app.notice_connection;
}

PortalHosts portal_hosts_for(const AppSettings& app, const NoticeRecord& notice, bool& fell_back) {
    // The second host is the built-in one even when the record names another for the first.
    return {portal_host_from(notice, app.builtin_host, fell_back), app.builtin_host};
}

HttpOptions http_options_for(const AppSettings& app) {
    HttpOptions options;
    options.stall_timeout = app.stall_timeout;
    options.request_timeout = app.request_timeout;
    return options;
}

StudyEngineDeps common_engine_deps(const AppSettings& app, const NoticeRecord& notice,
                                   const PortalConnection& portal, StudyView& view) {
    StudyEngineDeps deps;
    // Only addresses are stored, so the portal connection and the view must outlive whatever uses
    // these dependencies.
    deps.portal = &portal;
    deps.view = &view;
    deps.study_timer_period_ms = notice.study_timer_period_ms;
    deps.login_field_key = app.login_field_key;
    deps.portal_utc_offset = app.portal_utc_offset;
    deps.tunables.retry_delays = app.retry_delays;
    deps.random_seed = std::random_device{}();
    deps.tunables.study_hours_spread = {app.opening_spread, app.closing_spread};
    deps.tunables.empty_list_recheck = {app.empty_list_recheck_min, app.empty_list_recheck_max};
    return deps;
}

}  // namespace velmora
