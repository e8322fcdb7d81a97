#pragma once
// The process's one browser profile, made when the first browser window opens (the browser
// engine does not start before). It keeps no cookies, cache or history on disk of its own:
// its cookies are the CookieJar's, through the cookie bridge.

class QWebEngineProfile;

namespace velmora {

class CookieBridge;
class CookieJar;

// Names the jar the profile will share; called at start, before any browser window.
void use_cookie_jar(CookieJar* jar);

QWebEngineProfile* browser_profile();
// The bridge of the profile (made with it); null when no jar was named.
CookieBridge* cookie_bridge();

// Deletes the profile and its bridge, before the jar goes; the browser windows must be gone.
void release_browser_profile();

}  // namespace velmora
