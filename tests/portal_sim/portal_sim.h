#pragma once
// A loopback HTTP server that behaves like the learning portal for every address the
// assistant uses. Pages carry the portal's markers, in GBK unless the scenario says UTF-8.
// Student pages need the session cookie a login set; without it they answer as a
// logged-out portal does (its login page).

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portal_sim/scenario.h"

namespace velmora::sim {

struct LoggedRequest {
    std::string method;
    std::string host;    // the Host header as sent
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::steady_clock::time_point at{};  // when it came

    std::string path() const { return target.substr(0, target.find('?')); }
};

// The file the maker's download page offers ("/velmora/velmora-3.5.tar.gz").
std::string download_bytes();

class PortalSim {
public:
    explicit PortalSim(Scenario scenario);
    ~PortalSim();
    PortalSim(const PortalSim&) = delete;
    PortalSim& operator=(const PortalSim&) = delete;

    // Listens on 127.0.0.1 (port 0: one of the system's choosing) on its own threads.
    // Returns the port, or 0 when it cannot listen.
    int start(int port = 0);
    void stop();
    int port() const { return port_; }
    std::string host() const;  // "127.0.0.1:PORT"

    std::vector<LoggedRequest> requests() const;
    // Time spent answering requests, from a request's arrival to its reply being ready.
    std::chrono::nanoseconds handling_time() const;
    void clear_requests();

    // Failures on demand, for tests of what the assistant does when the portal lets it down.
    enum class Failure {
        server_error,  // 500 with an error page
        empty_page,    // 200 with nothing in it
        login_page,    // the session is forgotten and the login page comes back
        maintenance,   // 200 with a maintenance notice instead of the page
        trickle,       // the page, two bytes a second
        table_notice,  // 200 with a notice in the site's table template, no course in it
    };
    // After `after` more good answers, the next `times` requests to `path` fail so.
    void fail_next(const std::string& path, int times, Failure how = Failure::server_error,
                   int after = 0);
    // The next `times` login forms of this account are answered 503: a portal that fails
    // one student for a while.
    void fail_logins(const std::string& account, int times);
    // The next `times` login forms of this account are refused (its login page again) even
    // with the right password: a portal that turns a working password away for a while.
    void refuse_logins(const std::string& account, int times);
    // Every opening of this enrolment fails: its video-list probe answers 500.
    void break_course(const std::string& user_course_id);
    // After `after` more requests of any kind, the account's password is `password` and its
    // sessions are gone, as when the student changes it on the portal during a run.
    void change_password(const std::string& account, const std::string& password, int after = 0);
    // While down, every request is answered 503.
    void set_down(bool down);
    // Forgets every session, as a portal restart does.
    void drop_sessions();
    // While set, every request waits this long before it is answered (a stalled portal);
    // clearing it, or stopping the portal, lets the waiting ones go at once.
    void set_stall(std::chrono::milliseconds stall);

    // Faults at random, for soak runs: each request fails with this probability, in one of
    // the ways below, drawn from a generator with this seed. A stall lasts `stall`.
    enum class RandomFault {
        server_error,  // 500
        empty_page,    // 200 with nothing in it
        garbage,       // 200 with random bytes
        lost_session,  // every session forgotten, then answered as such
        dropped,       // the connection closes in the middle of the reply
        stalled,       // answered only after `stall`
        restart,       // down (503, sessions gone) for two seconds
    };
    static constexpr int random_fault_kinds = 7;
    void inject_random_faults(unsigned seed, double probability, std::chrono::milliseconds stall);
    // How many faults of each kind were injected so far, and how many requests came.
    std::vector<long> random_fault_counts() const;
    long request_count() const;

    // The state as it is now, e.g. after courses were played.
    Scenario state() const;
    void set_state(Scenario scenario);

    // Handles one request, as the server does (also for tests of the pages themselves).
    struct Reply {
        int status = 200;
        std::string content_type;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool trickle = false;  // sent two bytes a second
    };
    Reply handle(const LoggedRequest& request);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace velmora::sim
