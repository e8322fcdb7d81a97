#pragma once
// The process's one browser profile, made when the first browser window opens (the browser
// engine does not start before). It keeps no cookies, cache or history on disk of its own:
// its cookies are the CookieJar's, through the cookie bridge.

class QObject;
class QWebEnginePage;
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

// A page of the shared profile for the program's browser windows. A link that asks for a new
// window (target=_blank, window.open) opens in the same one: these windows show one page.
QWebEnginePage* new_browser_page(QObject* parent);

}  // namespace velmora
