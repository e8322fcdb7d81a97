#pragma once
// What every front-end's run derives alike from velmora.ini (the run's connection and
// StudyRun use these): where the notice record is read from, the portal's hosts, the client's
// time-outs, and the engine's dependencies that do not depend on the front-end.

#include <filesystem>
#include <string>

#include "maker/notice_record.h"
#include "portal/portal_connection.h"
#include "settings/app_settings.h"
#include "study/study_engine.h"
#include "web/http_client.h"

namespace velmora {

// The notice service's connection: velmora.ini's, else the local default database (made
// on the first start).
std::string notice_connection_for(const AppSettings& app, const std::filesystem::path& data_dir);

// The portal's two hosts from the notice record; `fell_back` when the record named none and
// the built-in host stands in (the caller says so).
PortalHosts portal_hosts_for(const AppSettings& app, const NoticeRecord& notice, bool& fell_back);

// The HTTP client's time-outs from velmora.ini.
HttpOptions http_options_for(const AppSettings& app);

// The engine's dependencies that both front-ends fill alike: the portal, the view, the
// study period, the login key, the portal's time zone and the random seed (StudyRun adds
// the power-off, after the push notices are flushed).
StudyEngineDeps common_engine_deps(const AppSettings& app, const NoticeRecord& notice,
                                   const PortalConnection& portal, StudyView& view);

}  // namespace velmora
