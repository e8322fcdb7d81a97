#pragma once
// The process's one browser profile, made when the first browser window opens (the browser
// engine does not start before). It keeps no cookies, cache or history on disk of its own.

class QWebEngineProfile;

namespace velmora {

QWebEngineProfile* browser_profile();

}  // namespace velmora
