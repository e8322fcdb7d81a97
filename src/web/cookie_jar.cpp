/*
 * Keeps the process's cookies inside curl: a Share holds the cookie data, and short-lived easy
 * handles attached to it read or change that data. Loading, set and remove pass each cookie as a
 * Netscape line; save() writes the persistent ones only when their text differs from saved_text_.
 * Transfers that used attach() change the same store directly, so the HTTP client must call
 * reply_set_cookies() for the file and the listeners to follow.
 */
#include "web/cookie_jar.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "base/path_text.h"
#include "base/files.h"
#include "base/log.h"
#include "web/crypto.h"
#include "web/curl_handles.h"

namespace velmora {

// A function-local static is initialised once even when several threads arrive together; the late
// ones wait until curl_global_init has returned.
void ensure_curl_global() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// curl gets `this` as user data, so a Share must stay at one address; CookieJar holds it by
// unique_ptr.
struct CookieJar::Share {
    CURLSH* handle = nullptr;
    // One mutex for each kind of data curl may lock, indexed by curl_lock_data.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Share() {
        ensure_curl_global();
        handle = curl_share_init();
        curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Share::lock);
        curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
        curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    // The mutexes are destroyed after this body, so curl can still call lock and unlock during the
    // clean-up.
    ~Share() { curl_share_cleanup(handle); }

    // The access kind (shared or single) is ignored: readers exclude each other too.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Share*>(self)->locks[data].unlock();
    }
};

namespace {

constexpr const char* http_only_prefix = "#HttpOnly_";
constexpr const char* file_header = "# Netscape HTTP Cookie File\n";

// Keeps empty fields, also one after a last tab: a line ending in a tab has an empty value, not a
// missing one.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            break;
        }
        start = tab + 1;
    }
    return fields;
}

// The file's content: persistent cookies only, in a stable order so that an unchanged jar
// is not rewritten.
std::string persistent_text(const std::vector<Cookie>& cookies) {
    std::vector<std::string> lines;
    for (const auto& cookie : cookies) {
        if (cookie.persistent()) {
            lines.push_back(to_netscape_line(cookie) + "\n");
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines) {
        text += line;
    }
    return text;
}

}  // namespace

// With | for a tab, a secure session cookie id=7 of a.b and its subdomains gives
// ".a.b|TRUE|/|TRUE|0|id|7". The leading dot and the first TRUE both stand for host_only being
// false.
std::string to_netscape_line(const Cookie& cookie) {
    std::string line;
    if (cookie.http_only) {
        line += http_only_prefix;
    }
    line += cookie.host_only ? cookie.domain : "." + cookie.domain;
    line += cookie.host_only ? "\tFALSE\t" : "\tTRUE\t";
    line += cookie.path.empty() ? "/" : cookie.path;
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(cookie.expires);
    line += "\t" + cookie.name + "\t" + cookie.value;
    return line;
}

// Works on a local cookie, so the caller's stays untouched when the answer is false.
bool from_netscape_line(const std::string& raw, Cookie& cookie) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    Cookie c;
    // Tested before the comment check, because this prefix starts with '#' too.
    if (line.rfind(http_only_prefix, 0) == 0) {
        c.http_only = true;
        line.erase(0, std::char_traits<char>::length(http_only_prefix));
    } else if (line.empty() || line[0] == '#') {
        return false;
    }
    auto fields = split_tabs(line);
    if (fields.size() == 6) {
        fields.emplace_back();  // a cookie with an empty value
    }
    if (fields.size() != 7 || fields[0].empty() || fields[5].empty()) {
        return false;
    }
    c.domain = fields[0];
    if (!c.domain.empty() && c.domain[0] == '.') {
        c.domain.erase(0, 1);
    }
    c.host_only = fields[1] != "TRUE";
    c.path = fields[2];
    c.secure = fields[3] == "TRUE";
    // Text that is no number gives 0, which makes it a session cookie.
    c.expires = std::strtoll(fields[4].c_str(), nullptr, 10);
    c.name = fields[5];
    c.value = fields[6];
    cookie = std::move(c);
    return true;
}

CookieJar::CookieJar(std::filesystem::path folder)
    : share_(std::make_unique<Share>()), folder_(std::move(folder)) {
    if (folder_.empty()) {
        return;
    }
    std::ifstream in(file());
    std::string line;
    while (std::getline(in, line)) {
        Cookie cookie;
        if (from_netscape_line(line, cookie)) {
            apply_line(to_netscape_line(cookie));
        }
    }
    // What was just loaded is the baseline for save(): without it the first save would rewrite an
    // unchanged file. With no file the baseline is empty, and none is written until a persistent
    // cookie exists.
    std::lock_guard lock(save_mutex_);
    saved_text_ = persistent_text(all());
}

CookieJar::~CookieJar() {
    save();
}

std::filesystem::path CookieJar::file() const {
    return folder_.empty() ? std::filesystem::path{} : folder_ / "cookies.txt";
}

void CookieJar::attach(void* easy_handle) const {
    CURL* easy = static_cast<CURL*>(easy_handle);
    curl_easy_setopt(easy, CURLOPT_SHARE, share_->handle);
    // An empty file name switches the cookie engine on without reading any file.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

// The easy handle is only a way in: the cookie lands in the share and stays there after the handle
// is freed.
void CookieJar::apply_line(const std::string& netscape_line) const {
    EasyHandle easy(curl_easy_init());
    if (!easy) {
        return;
    }
    attach(easy.get());
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, netscape_line.c_str());
}

std::vector<Cookie> CookieJar::all() const {
    std::vector<Cookie> cookies;
    EasyHandle easy(curl_easy_init());
    if (!easy) {
        return cookies;
    }
    attach(easy.get());
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) {
        return cookies;
    }
    // curl hands over a list the caller must free.
    HeaderList owner(list);
    const std::int64_t now = std::time(nullptr);
    for (curl_slist* item = list; item != nullptr; item = item->next) {
        Cookie cookie;
        // curl keeps a cookie added already expired until it next tidies up; it is gone.
        if (from_netscape_line(item->data, cookie) &&
            (cookie.expires == 0 || cookie.expires > now)) {
            cookies.push_back(std::move(cookie));
        }
    }
    return cookies;
}

// The old cookies are erased and saved before the new marker is written. If the run stops in
// between, the marker still names the former account and the next call erases again; the other
// order could leave old cookies under the new name.
void CookieJar::begin_account(std::string_view account) {
    if (folder_.empty()) {
        return;
    }
    std::string marker;
    static const char hex[] = "0123456789abcdef";
    // Two digits for each byte, high half first: 0x3f gives "3f".
    for (const unsigned char byte : sha256(account)) {
        marker += hex[byte >> 4];
        marker += hex[byte & 15];
    }
    const std::filesystem::path file = folder_ / "account";
    std::string before;
    read_regular_file(file, before);  // a FIFO in its place never holds the run
    before = before.substr(0, before.find('\n'));
    if (before == marker) {
        return;
    }
    // Cookies from before the folder kept its account belong to nobody known: gone too.
    if (!all().empty()) {
        log_info("cookie jar: the folder was used for another account; starting without cookies");
        EasyHandle easy(curl_easy_init());
        if (easy) {
            attach(easy.get());
            // "ALL" is curl's command to erase every cookie, session cookies included.
            curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
        }
        reply_set_cookies();  // saved, and the browser windows told
    }
    if (!replace_file(file, marker + "\n", true)) {
        log_warning("cookie jar: could not write the account marker in " + utf8_of(folder_));
    }
}

void CookieJar::set(const Cookie& cookie) {
    apply_line(to_netscape_line(cookie));
    save();
}

void CookieJar::remove(const Cookie& cookie) {
    // curl drops a cookie that is added already expired, and with it the one it replaces.
    Cookie expired = cookie;
    // Not 0, which would turn it into a session cookie.
    expired.expires = 1;
    apply_line(to_netscape_line(expired));
    save();
}

int CookieJar::subscribe(Listener listener) {
    std::lock_guard lock(listeners_mutex_);
    int id = next_listener_id_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

// A listener that reply_set_cookies has already copied can still run after this returns.
void CookieJar::unsubscribe(int id) {
    std::lock_guard lock(listeners_mutex_);
    listeners_.erase(id);
}

// Saves first, so listeners find the file up to date. They are called from a copy, outside the
// lock, so a listener may itself subscribe or unsubscribe without a deadlock.
void CookieJar::reply_set_cookies() {
    save();
    std::vector<Listener> to_call;
    {
        std::lock_guard lock(listeners_mutex_);
        for (const auto& [id, listener] : listeners_) {
            to_call.push_back(listener);
        }
    }
    for (const auto& listener : to_call) {
        listener();
    }
}

void CookieJar::save() const {
    if (folder_.empty()) {
        return;
    }
    std::string text = persistent_text(all());
    std::lock_guard lock(save_mutex_);
    if (text == saved_text_) {
        return;
    }
    // saved_text_ changes only after a successful write, so a failed one is tried again at the
    // next save.
    if (replace_file(file(), file_header + text, true)) {
        saved_text_ = std::move(text);
    } else {
        log_warning("cookie jar: could not write the cookie file in " + utf8_of(folder_));
    }
}

}  // namespace velmora
