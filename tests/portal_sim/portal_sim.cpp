/*
 * Serves a learning portal from one Scenario over HTTP on loopback, with faults that tests can
 * plan or draw at random. A request passes from the server's handler through stalls and the random
 * draw to Impl::handle(), which logs it and applies planned failures, then to handle_planned(),
 * which picks the answer by path, changes the state and renders a page. The handler may still
 * replace, slow or cut that reply. Several server threads may run at once, so the state sits
 * behind one mutex, with separate ones for stalls and random faults. Call start() once; stop()
 * ends the simulator for good.
 */
#include "portal_sim/portal_sim.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "base/numbers.h"
#include "portal_sim/pages.h"
#include "web/login_cipher.h"
#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Splits on '&' and the first '=' and leaves values percent-encoded, so callers decode what they
// need. A repeated name keeps its last value and a name without '=' gets an empty one: "a=1&b&a=2"
// gives a as 2 and b as empty.
std::map<std::string, std::string> form_fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t eq = item.find('=');
        if (!item.empty()) {
            fields[item.substr(0, eq)] =
                eq == std::string::npos ? std::string{} : item.substr(eq + 1);
        }
        start = end + 1;
    }
    return fields;
}

// A target without '?' and one that ends in '?' both give an empty query.
std::string query_of(const std::string& target) {
    const size_t q = target.find('?');
    return q == std::string::npos ? std::string{} : target.substr(q + 1);
}

// 16 random bytes become 32 hex digits, high half first: the byte 0xA7 adds "A7".
std::string new_session_id() {
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    static const char digits[] = "0123456789ABCDEF";
    std::string id;
    for (unsigned char b : bytes) {
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    return id;
}

std::string base64_encode(const std::string& bytes) {
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte. 5 bytes need 4 * 2 = 8
    // characters, so 9 are reserved and the resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string session_cookie(const std::string& cookie_header) {
    // The added semicolon gives the value an end mark when the session cookie stands last in the
    // header.
    std::string value = text_between(cookie_header + ";", "JSESSIONID=", ";");
    return value;
}

// The login form's name for an account the portal keeps: an ID number's check letter (17
// digits and an X) is taken in either case; every other name as it is kept.
bool names_account(const std::string& typed, const std::string& kept) {
    // The first character that is no digit must be the 18th. A number of 18 digits therefore fails
    // this test and is compared exactly.
    const auto id_number = [](const std::string& name) {
        return name.size() == 18 && name.find_first_not_of("0123456789") == 17 &&
               (name.back() == 'X' || name.back() == 'x');
    };
    if (id_number(typed) && id_number(kept)) {
        return typed.compare(0, 17, kept, 0, 17) == 0;
    }
    return typed == kept;
}

}  // namespace

// `mutex` guards the scenario, sessions, log and planned failures; handle() holds it for the whole
// request, and the helpers that touch the state rely on that instead of locking. stall_mutex and
// fault_mutex cover their own fields. No code here takes one of the three while holding another,
// and keeping it so rules out a deadlock between them.
struct PortalSim::Impl {
    mutable std::mutex mutex;
    Scenario state;
    std::map<std::string, size_t> sessions;                  // session id -> account index
    std::map<std::string, Clock::time_point> playing_since;  // user course id -> study start
    std::vector<LoggedRequest> log;
    httplib::Server server;
    std::thread thread;
    int next_user_course_id = 50000;
    std::atomic<long long> handling_ns{0};
    std::map<std::string, std::deque<std::optional<Failure>>> failures;  // by path; none: answer
    std::mutex stall_mutex;
    std::condition_variable stall_changed;
    std::chrono::milliseconds stall{0};
    bool stopping = false;  // under stall_mutex: trickling replies end

    // Outside the state's lock, so that a stalled request holds up nothing else.
    void wait_while_stalled() {
        std::unique_lock lock(stall_mutex);
        // The deadline is fixed on entry, so a longer stall set later does not hold this request
        // longer. set_stall(0) wakes it early, and with no stall set it passes straight through.
        const auto until = Clock::now() + stall;
        stall_changed.wait_until(lock, until, [this] { return stall.count() == 0; });
    }
    bool down = false;
    Clock::time_point down_until{};  // a random restart: down until then
    std::set<std::string> broken_courses;
    struct PasswordChange {
        std::string account, password;
        int after = 0;
    };
    std::vector<PasswordChange> password_changes;

    // A planned password change whose time has come: the new password, sessions gone.
    void change_passwords() {
        for (auto it = password_changes.begin(); it != password_changes.end();) {
            // `after` counts requests to any path. With after = 2 the next two requests pass and
            // the third finds the new password in force and the account's sessions gone, because
            // handle() runs this before it answers.
            if (it->after-- > 0) {
                ++it;
                continue;
            }
            for (size_t i = 0; i < state.accounts.size(); ++i) {
                if (state.accounts[i].account == it->account) {
                    state.accounts[i].password = it->password;
                    // Sessions hold the account's index, so only this account is logged out.
                    std::erase_if(sessions, [i](const auto& s) { return s.second == i; });
                }
            }
            it = password_changes.erase(it);
        }
    }
    std::map<std::string, int> failing_logins;  // account -> login forms still to fail
    std::map<std::string, int> refusing_logins;  // account -> login forms still to refuse

    // Random faults (inject_random_faults), under their own lock.
    std::mutex fault_mutex;
    std::mt19937 fault_random;
    double fault_probability = 0;
    std::chrono::milliseconds fault_stall{0};
    std::vector<long> fault_counts = std::vector<long>(random_fault_kinds, 0);
    std::atomic<long> request_total{0};

    std::optional<RandomFault> draw_fault() {
        // Counted before the draw, so the total includes requests that meet no fault and those
        // made with faults off.
        ++request_total;
        std::lock_guard lock(fault_mutex);
        if (fault_probability <= 0 ||
            std::uniform_real_distribution<double>(0, 1)(fault_random) >= fault_probability) {
            return std::nullopt;
        }
        // The cast needs RandomFault to number its kinds from 0 without gaps; random_fault_kinds
        // must match their count.
        const int kind = std::uniform_int_distribution<int>(0, random_fault_kinds - 1)(fault_random);
        ++fault_counts[static_cast<size_t>(kind)];
        return static_cast<RandomFault>(kind);
    }
    // Gives 0 to 4000 random bytes. They come from the same generator as the faults, so each
    // garbage reply also moves the later draws along.
    std::string garbage() {
        std::lock_guard lock(fault_mutex);
        std::string bytes(std::uniform_int_distribution<size_t>(0, 4000)(fault_random), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(fault_random());
        }
        return bytes;
    }

    // The pointer goes into state.courses, so it holds only under the lock and until a course is
    // added or the state is replaced.
    SimCourse* course_by_user_id(const std::string& id) {
        for (auto& c : state.courses) {
            if (c.user_course_id == id)
                return &c;
        }
        return nullptr;
    }

    // Counts the minutes a progress read finds, and completes the course at its length.
    void count_minutes(SimCourse& c) {
        // A finished course stops here, so its hours are credited once however often progress is
        // read. A course of length 0 also stops here and earns nothing.
        if (c.minutes_done >= c.length_minutes) {
            return;
        }
        // With 5 minutes a read, a course at 12 of 30 goes to 17, 22, 27 and then 32, which is cut
        // to 30 and completes it on the fourth read.
        c.minutes_done += state.minutes_per_read;
        auto since = playing_since.find(c.user_course_id);
        // Real time counts only after study!start has recorded a start for this course.
        if (state.minutes_per_second > 0 && since != playing_since.end()) {
            const auto now = Clock::now();
            c.minutes_done += state.minutes_per_second *
                              std::chrono::duration<double>(now - since->second).count();
            // Moving the start forward makes the next read count only the time since this one.
            since->second = now;
        }
        if (c.minutes_done >= c.length_minutes) {
            c.minutes_done = c.length_minutes;
            if (c.needs_quiz) {
                return;  // the video is done, the course is not: no credit, still listed
            }
            (c.kind == SimKind::required ? state.required_hours_done : state.elective_hours_done) +=
                c.hours;
            state.completed.push_back({today_date(), c.title, number_text(c.hours)});
        }
    }

    // Bodies must arrive as GBK, since UTF-8 mode converts them whole. The charset line has to
    // change along with the bytes or a client would decode them wrongly; a body without that line
    // is only converted.
    Reply page(std::string body) {
        Reply r;
        r.body = std::move(body);
        r.content_type = "text/html";
        if (state.utf8) {
            const std::string gbk_marker = "charset=GBK";
            const size_t at = r.body.find(gbk_marker);
            if (at != std::string::npos) {
                r.body.replace(at, gbk_marker.size(), "charset=utf-8");
            }
            r.body = gbk_to_utf8(r.body);
        }
        return r;
    }

    // Sent as it stands, without the conversion page() makes in UTF-8 mode.
    Reply text_reply(std::string body) {
        Reply r;
        r.body = std::move(body);
        r.content_type = "text/plain";
        return r;
    }

    Reply handle(const LoggedRequest& req);
    Reply handle_planned(const LoggedRequest& req);  // after the planned failures
};

// Takes the lock for the whole request, so requests change the state one at a time. The order
// matters: a request is logged even if it then fails, a due password change comes before the
// session lookup, and a portal that is down answers 503 without using up a planned failure.
PortalSim::Reply PortalSim::Impl::handle(const LoggedRequest& req) {
    std::lock_guard lock(mutex);
    log.push_back(req);
    // Stamped under the lock, so times never run backwards along the log.
    log.back().at = std::chrono::steady_clock::now();
    const std::string path = req.path();
    change_passwords();
    if (down || Clock::now() < down_until) {
        Reply r = page(pages::plain_page("503", "服务暂时不可用"));
        r.status = 503;
        return r;
    }
    // Each request to the path uses up one entry. An empty entry equals none of the failures
    // below, so that request falls through to the normal answer.
    if (auto planned = failures.find(path); planned != failures.end() && !planned->second.empty()) {
        const std::optional<Failure> how = planned->second.front();
        planned->second.pop_front();
        if (how == Failure::server_error) {
            Reply r = page(pages::plain_page("500", "服务器内部错误"));
            r.status = 500;
            return r;
        }
        if (how == Failure::empty_page) {
            return page("");
        }
        if (how == Failure::login_page) {
            // Ends every session and then answers normally: a student page shows the login form,
            // while a public page still gives its content.
            sessions.clear();
        }
        if (how == Failure::table_notice) {
            return page(pages::table_notice("系统通知：课程数据维护中，请稍后再访问。"));
        }
        if (how == Failure::maintenance) {
            return page(pages::plain_page("系统维护", "系统维护中，请稍后再访问。"));
        }
        if (how == Failure::trickle) {
            // The request takes full effect on the state; only the sending is slow, which the
            // server's handler does when it sees the mark.
            Reply r = handle_planned(req);
            r.trickle = true;
            return r;
        }
    }
    return handle_planned(req);
}

// Routes by path in a fixed order: login, public pages, the check for a session, student pages,
// and last the pages of one course. A new path belongs before the session check only if it should
// answer without a login.
PortalSim::Reply PortalSim::Impl::handle_planned(const LoggedRequest& req) {
    const std::string path = req.path();
    const auto query = form_fields(query_of(req.target));
    const auto body = form_fields(req.body);
    std::string cookie;
    for (const auto& [name, value] : req.headers) {
        if (name == "Cookie")
            cookie = value;
    }
    const auto session = sessions.find(session_cookie(cookie));
    const bool logged_in = session != sessions.end();
    // Null without a session; the pages that read it come after the session check.
    const SimAccount* account = logged_in ? &state.accounts[session->second] : nullptr;

    if (path == "/student/j_security_check" && req.method == "POST") {
        // Undoes what the login form did: percent-decoding first, then deciphering. A missing
        // field is treated as empty.
        auto field = [&](const char* name) {
            auto it = body.find(name);
            const std::string sealed =
                it == body.end() ? std::string{} : url_decode(it->second, false);
            return aes_by_script(sealed, default_login_field_key, default_login_field_key, false);
        };
        const std::string name = field("j_username");
        const std::string password = field("j_password");
        // Both counters are tried before the password, so a correct login fails too while they
        // last, and the 503s are used up before the refusals. They go by the name exactly as
        // typed, without the leniency names_account() has for ID numbers.
        if (auto failing = failing_logins.find(name);
            failing != failing_logins.end() && failing->second > 0) {
            --failing->second;
            Reply r = page(pages::plain_page("503", "服务暂时不可用"));
            r.status = 503;
            return r;
        }
        if (auto refusing = refusing_logins.find(name);
            refusing != refusing_logins.end() && refusing->second > 0) {
            --refusing->second;
            return page(pages::login_page("用户名或密码错误"));
        }
        for (size_t i = 0; i < state.accounts.size(); ++i) {
            if (!name.empty() && names_account(name, state.accounts[i].account) &&
                state.accounts[i].password == password) {
                const std::string id = new_session_id();
                // Earlier sessions of the account stay open, so it can be logged in more than
                // once.
                sessions[id] = i;
                Reply r = page(pages::login_reply_ok(state.accounts[i].login_name));
                std::string set_cookie = "JSESSIONID=" + id + "; Path=/";
                // With a domain such as velmora.test the client sends the cookie to both the
                // portal and www names; without one it returns only to the host that set it.
                if (!state.cookie_domain.empty())
                    set_cookie += "; Domain=" + state.cookie_domain;
                r.headers.emplace_back("Set-Cookie", set_cookie + "; HttpOnly");
                return r;
            }
        }
        return page(pages::login_page("用户名或密码错误"));
    }
    if (path == "/velmora/notice.html") {
        // The maker's page: a link to the page with the items, then the items themselves.
        if (query_of(req.target).empty()) {
            // Any query, whatever it says, leads to the items; a request without one gets only the
            // link.
            return page("<a href=\"/velmora/notice.html?mode=0&id=1\">公告</a>");
        }
        // Items are name=value, each closed by '@'. Base64 has no '@', so an announcement can hold
        // any text, while the version goes in raw and must not contain one.
        return text_reply("Velmora公告=" + base64_encode(state.product_announcement) +
                          "@Velmora版本=" + state.newest_version +
                          "@总公告=" + base64_encode(state.general_announcement) + "@");
    }
    if (path == "/velmora/download.html") {
        // The maker's download page: its link opens a new window, as such pages' links do.
        return page(
            "<html><body><a id=\"get\" target=\"_blank\" "
            "href=\"/velmora/velmora-3.5.tar.gz\">下载 3.5</a></body></html>");
    }
    if (path == "/velmora/velmora-3.5.tar.gz") {
        Reply r;
        r.body = download_bytes();
        r.content_type = "application/octet-stream";
        r.headers.emplace_back("Content-Disposition",
                               "attachment; filename=\"velmora-3.5.tar.gz\"");
        return r;
    }
    // Answers without a session as well, where a student page would show the login form.
    if (path == "/portal/user!checkIsLogin.action") {
        return text_reply(logged_in ? "true" : "false");
    }
    if (path == "/portal/index!logout.action") {
        // Ends this session alone. Without one the same page is shown.
        if (logged_in)
            sessions.erase(session);
        return page(pages::logged_out());
    }
    if (path == "/student/student!index.action" && !logged_in) {
        return page(pages::login_page(""));
    }
    if (path == "/student/course_comment!list.action") {
        // Comment pages are public.
        const auto id =
            query.count("courseComment.course_id")
                ? query.at("courseComment.course_id")
                : (body.count("courseComment.course_id") ? body.at("courseComment.course_id")
                                                         : std::string{});
        const int course_id = static_cast<int>(leading_integer(id));
        const auto it = state.comment_pages.find(course_id);
        // A page the scenario gives for this id goes first; the pool only fills in for ids without
        // one.
        if (it == state.comment_pages.end() && !state.comment_pool.empty()) {
            // Three comments and a title drawn by the id: the same id, the same page.
            SimCommentPage drawn;
            const size_t n = state.comment_pool.size();
            const size_t first = static_cast<size_t>(course_id) * 7;
            drawn.title = state.course_titles.empty()
                              ? std::to_string(course_id)
                              : state.course_titles[static_cast<size_t>(course_id) %
                                                    state.course_titles.size()];
            for (size_t i = 0; i < std::min<size_t>(3, n); ++i) {
                // With 10 comments in the pool, id 4 starts at 28 and takes entries 8, 1 and 4.
                drawn.comments.push_back(state.comment_pool[(first + i * 3) % n]);
            }
            return page(pages::comment_page(&drawn));
        }
        return page(pages::comment_page(it == state.comment_pages.end() ? nullptr : &it->second));
    }
    if (!logged_in) {
        // A student page without a session: the portal shows its login page.
        return page(pages::login_page("请先登录"));
    }

    if (path == "/student/student!index.action")
        return page(pages::student_index(account->login_name));
    if (path == "/student/student!studentInfo.action")
        return page(pages::student_info(account->login_name));
    if (path == "/student/studying_record!myRecord.action")
        return page(pages::study_record(state));
    if (path == "/student/course!myImpression.action")
        return page(pages::reflection_list(state));
    if (path == "/student/course!complete.action") {
        const auto field = [&](const char* name, int fallback) {
            return body.count(name) ? static_cast<int>(leading_integer(body.at(name))) : fallback;
        };
        int page_size = field("pageSize", 100);
        // A cap of 20 turns a request for 100 rows into 20, so the client has to ask for further
        // pages. A cap of 0 leaves the size as asked.
        if (state.completed_page_cap > 0) {
            page_size = std::min(page_size, state.completed_page_cap);
        }
        return page(pages::completed_list(state, field("currentPage", 1), page_size));
    }
    if (path == "/student/course!goodthing.action")
        return page(pages::reflection_form());
    if (path == "/student/course!saveGoodthing.action") {
        auto title = body.count("hswtitle") ? url_decode(body.at("hswtitle"), true) : std::string{};
        // Stored as not approved, so it shows as pending in reflection_list().
        state.reflections.push_back({title, false, "0"});
        return page(pages::plain_page("发表思悟", "提交成功，等待审核。"));
    }
    if (path == "/student/course!list.action") {
        // noStudy=1 decides first, whatever course type is sent with it. Otherwise type 1 means
        // electives and anything else, or no type, means required courses.
        if (body.count("noStudy") && body.at("noStudy") == "1")
            return page(pages::not_studied_list(state));
        const bool elective =
            body.count("course.course_type") && body.at("course.course_type") == "1";
        return page(pages::course_list(state, elective ? SimKind::elective : SimKind::required));
    }
    // Both ids must match, and only required courses are started. The answer is the same when
    // nothing matched, so a test has to look at the lists or the state to see the effect.
    if (path == "/student/course!checkStudy.action") {
        for (auto& c : state.courses) {
            if (c.kind == SimKind::required && body.count("courseId") &&
                c.course_id == body.at("courseId") && body.count("assignId") &&
                c.assign_id == body.at("assignId")) {
                c.started = true;
            }
        }
        return text_reply("success");
    }
    // Replies "none" for an id outside the catalog, "selected" if a course with that id is already
    // in the state, and "success" after adding it. The first one added gets user course id 50000,
    // the next 50001.
    if (path == "/student/course!selectCourse.action") {
        const auto id = query.count("course.id") ? leading_integer(query.at("course.id")) : 0;
        for (const auto& offered : state.elective_catalog) {
            if (offered.course_id != id)
                continue;
            for (const auto& c : state.courses) {
                if (c.course_id == std::to_string(id))
                    return text_reply("{\"result\":\"selected\"}");
            }
            SimCourse c;
            c.user_course_id = std::to_string(next_user_course_id++);
            c.course_id = std::to_string(id);
            c.title = offered.title;
            c.kind = SimKind::elective;
            c.length_minutes = offered.length_minutes;
            c.hours = offered.hours;
            state.courses.push_back(c);
            return text_reply("{\"result\":\"success\"}");
        }
        return text_reply("{\"result\":\"none\"}");
    }

    // userCourse.id wins over id when a request carries both.
    const std::string user_course_id = query.count("userCourse.id") ? query.at("userCourse.id")
                                       : query.count("id")          ? query.at("id")
                                                                    : std::string{};
    SimCourse* course = course_by_user_id(user_course_id);
    if (path == "/student/course!ajaxVideoList.action") {
        // A course marked by break_course() fails on this path only; its other pages still answer.
        if (course && broken_courses.count(course->user_course_id)) {
            Reply r = page(pages::plain_page("500", "服务器内部错误"));
            r.status = 500;
            return r;
        }
        // An unknown course gets an empty text here; the paths below show an error page for it.
        if (!course)
            return text_reply("");
        return text_reply(course->scorm ? "-1" : "[{\"index\":0,\"title\":\"video\"}]");
    }
    if (!course) {
        return page(pages::plain_page("错误", "没有找到该课程。"));
    }
    if (path == "/student/course!scormList.action")
        return page(pages::scorm_list(*course));
    if (path == "/student/course!playNew.action" || path == "/student/course!playScorm.action") {
        if (req.method == "POST") {
            // Only a POST moves progress, and it counts before rendering: at 12 minutes with 5 a
            // read, the reply already says 17. A GET shows the page and leaves the minutes alone.
            count_minutes(*course);
            return page(pages::progress_page(*course));
        }
        return page(pages::play_page(*course));
    }
    if (path == "/portal/study!start.action") {
        // Starting again resets the clock, so time not yet picked up by a progress read is lost.
        playing_since[course->user_course_id] = Clock::now();
        return text_reply("ok");
    }
    // An unknown path gets this far only with a known course id; without one it ended in the
    // course-not-found page above.
    Reply missing = page(pages::plain_page("404", "页面不存在"));
    missing.status = 404;
    return missing;
}

std::string download_bytes() {
    std::string bytes;
    for (int i = 0; i < 200000; ++i) {
        // The same bytes on every call, so a download can be compared with them. Values run from 0
        // to 250, zero bytes included: 0, 138, 25 and so on. The largest product is about 1.58
        // billion, which fits a 32-bit int.
        bytes += static_cast<char>((i * 7919) % 251);
    }
    return bytes;
}

// The handler captures `this`, so the simulator must stay at one address for as long as the server
// runs.
PortalSim::PortalSim(Scenario scenario) : impl_(std::make_unique<Impl>()) {
    impl_->state = std::move(scenario);
    auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        const auto began = Clock::now();
        LoggedRequest logged;
        logged.method = request.method;
        logged.host = request.get_header_value("Host");
        logged.target = request.target;
        for (const auto& [name, value] : request.headers) {
            logged.headers.emplace_back(name, value);
        }
        logged.body = request.body;
        // Waits before any lock on the state is taken, so tests can still read or change the state
        // meanwhile.
        impl_->wait_while_stalled();
        const std::optional<RandomFault> fault = impl_->draw_fault();
        if (fault == RandomFault::stalled) {
            std::this_thread::sleep_for(impl_->fault_stall);
        } else if (fault == RandomFault::lost_session) {
            // Sessions go before the request is handled, so this very request already finds itself
            // logged out.
            drop_sessions();
        } else if (fault == RandomFault::restart) {
            std::lock_guard lock(impl_->mutex);
            impl_->sessions.clear();
            // This request and the ones after it get 503 for two seconds, and clients must log in
            // again afterwards.
            impl_->down_until = Clock::now() + std::chrono::seconds(2);
        }
        // Handled even if a fault replaces the reply below: a progress read can add its minutes
        // while the client sees only a 500, as when an answer is lost on the way.
        Reply reply = handle(logged);
        if (fault == RandomFault::server_error) {
            reply = Reply{.status = 500, .content_type = "text/html", .body = "<html>500</html>"};
        } else if (fault == RandomFault::empty_page) {
            reply = Reply{.status = 200, .content_type = "text/html"};
        } else if (fault == RandomFault::garbage) {
            reply = Reply{.status = 200, .content_type = "text/html", .body = impl_->garbage()};
        } else if (reply.trickle) {
            // Two bytes a second: never a stall, never an end in good time.
            auto body = std::make_shared<std::string>(std::move(reply.body));
            response.status = reply.status;
            // The provider runs after this handler has returned, so it shares ownership of the
            // body and keeps a plain pointer to Impl, which outlives the server thread because the
            // destructor stops it first.
            auto* impl = impl_.get();
            response.set_content_provider(
                body->size(), reply.content_type.c_str(),
                [body, impl](size_t offset, size_t, httplib::DataSink& sink) {
                    std::unique_lock lock(impl->stall_mutex);
                    impl->stall_changed.wait_for(lock, std::chrono::milliseconds(1000),
                                                 [impl] { return impl->stopping; });
                    // Returning false breaks off the transfer, so stop() need not wait for the
                    // whole body. 100 bytes would take 50 seconds.
                    if (impl->stopping) {
                        return false;
                    }
                    sink.write(body->data() + offset, std::min<size_t>(2, body->size() - offset));
                    return true;
                });
            return;
        } else if (fault == RandomFault::dropped) {
            // Half the reply, then the connection closes.
            auto body = std::make_shared<std::string>(std::move(reply.body));
            response.status = reply.status;
            response.set_content_provider(
                body->size() + 100, reply.content_type.c_str(),
                [body](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset > 0) {
                        return false;
                    }
                    sink.write(body->data(), body->size() / 2);
                    return true;
                });
            return;
        }
        // Trickled and dropped replies returned above, so only whole replies get their extra
        // headers and add to the handling time.
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            response.set_header(name, value);
        }
        response.set_content(reply.body, reply.content_type.c_str());
        // Measured from entry, so stalls are included.
        impl_->handling_ns +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count();
    };
    impl_->server.Get(".*", serve);
    impl_->server.Post(".*", serve);
}

// stop() may already have run; the joinable() test makes a second call harmless.
PortalSim::~PortalSim() {
    stop();
}

// Binds before the thread starts, so the port is known and a failure can be returned as 0. Port 0
// lets the system choose one. The wait for is_running() means a caller can connect, or call
// stop(), as soon as this returns.
int PortalSim::start(int port) {
    if (port == 0) {
        port_ = impl_->server.bind_to_any_port("127.0.0.1");
    } else {
        port_ = impl_->server.bind_to_port("127.0.0.1", port) ? port : 0;
    }
    if (port_ <= 0) {
        port_ = 0;
        return 0;
    }
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port_;
}

void PortalSim::set_stall(std::chrono::milliseconds stall) {
    {
        std::lock_guard lock(impl_->stall_mutex);
        impl_->stall = stall;
    }
    // Wakes the waiting requests: a stall of 0 lets them go on, any other value leaves them to
    // their old deadline.
    impl_->stall_changed.notify_all();
}

// Trickling and stalled requests are released first, because join() waits for requests in progress
// and would otherwise sit out their delays. A random stall is a plain sleep and still runs to its
// end. `stopping` is not set back.
void PortalSim::stop() {
    {
        std::lock_guard lock(impl_->stall_mutex);
        impl_->stopping = true;
    }
    set_stall(std::chrono::milliseconds(0));
    impl_->server.stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

std::string PortalSim::host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::vector<LoggedRequest> PortalSim::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

// after = 1 and times = 2 let one request through, fail the next two and answer the fourth
// normally. Further calls for the same path add to the end of its queue.
void PortalSim::fail_next(const std::string& path, int times, Failure how, int after) {
    std::lock_guard lock(impl_->mutex);
    for (int i = 0; i < after; ++i) {
        impl_->failures[path].push_back(std::nullopt);
    }
    for (int i = 0; i < times; ++i) {
        impl_->failures[path].push_back(how);
    }
}

// `probability` runs from 0 to 1, and 0 turns the faults off. Seeding again restarts the draws but
// keeps the counts so far.
void PortalSim::inject_random_faults(unsigned seed, double probability,
                                     std::chrono::milliseconds stall) {
    std::lock_guard lock(impl_->fault_mutex);
    impl_->fault_random.seed(seed);
    impl_->fault_probability = probability;
    impl_->fault_stall = stall;
}

std::vector<long> PortalSim::random_fault_counts() const {
    std::lock_guard lock(impl_->fault_mutex);
    return impl_->fault_counts;
}

long PortalSim::request_count() const {
    return impl_->request_total;
}

// Sets the number still to fail instead of adding to it, so 0 cancels what is left.
void PortalSim::fail_logins(const std::string& account, int times) {
    std::lock_guard lock(impl_->mutex);
    impl_->failing_logins[account] = times;
}

void PortalSim::refuse_logins(const std::string& account, int times) {
    std::lock_guard lock(impl_->mutex);
    impl_->refusing_logins[account] = times;
}

void PortalSim::break_course(const std::string& user_course_id) {
    std::lock_guard lock(impl_->mutex);
    impl_->broken_courses.insert(user_course_id);
}

void PortalSim::change_password(const std::string& account, const std::string& password,
                                int after) {
    std::lock_guard lock(impl_->mutex);
    impl_->password_changes.push_back({account, password, after});
}

void PortalSim::set_down(bool down) {
    std::lock_guard lock(impl_->mutex);
    impl_->down = down;
}

// Takes the state's lock, so it must not be called from inside Impl::handle(), which already holds
// it.
void PortalSim::drop_sessions() {
    std::lock_guard lock(impl_->mutex);
    impl_->sessions.clear();
}

// Empties the log only; request_count() goes on from where it was.
void PortalSim::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

Scenario PortalSim::state() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state;
}

// Open sessions stay and hold indexes into the accounts, so the new scenario must keep its
// accounts in the same places. The log, planned failures and study starts stay too.
void PortalSim::set_state(Scenario scenario) {
    std::lock_guard lock(impl_->mutex);
    impl_->state = std::move(scenario);
}

// Answers without the network: the request is logged and planned failures apply, but stalls and
// random faults do not, and a trickled reply comes back whole with its mark set.
PortalSim::Reply PortalSim::handle(const LoggedRequest& request) {
    return impl_->handle(request);
}

std::chrono::nanoseconds PortalSim::handling_time() const {
    return std::chrono::nanoseconds(impl_->handling_ns.load());
}

}  // namespace velmora::sim
