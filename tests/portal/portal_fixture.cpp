/*
 * Gives a portal test its student scenario, a simulated portal serving it on loopback, and a
 * client connection aimed at that portal. A test may alter `scenario` first; start() then copies
 * it into the simulator, and the port it gets goes into both host names and the client's resolve
 * list. log_in() and requests_to() use what start() built, so they must come after it.
 */
#include "portal_fixture.h"

#include "portal/login.h"
#include "web/login_cipher.h"

namespace velmora::test {

sim::Scenario PortalTest::default_scenario() {
    sim::Scenario s;
    s.accounts.push_back({"student01", "pa'ss\\中", "student01"});
    s.cookie_domain = "velmora.test";
    s.student_name = "张三";
    s.planned_hours = "50";
    s.planned_credits = "20";
    s.required_hours_done = 10.5;
    s.elective_hours_done = 3;
    s.courses.push_back({.user_course_id = "1001",
                         .course_id = "301",
                         .assign_id = "7",
                         .title = "习近平新时代中国特色社会主义思想概论",
                         .length_minutes = 30,
                         .minutes_done = 12});
    s.courses.push_back({.user_course_id = "1002",
                         .course_id = "302",
                         .assign_id = "7",
                         .title = "基层治理（上）",
                         .length_minutes = 45});
    s.courses.push_back({.user_course_id = "2001",
                         .course_id = "501",
                         .title = "书法欣赏",
                         .kind = sim::SimKind::elective,
                         .length_minutes = 20,
                         .scorm = true,
                         .scorm_item_id = "88123"});
    return s;
}

void PortalTest::start() {
    sim_ = std::make_unique<sim::PortalSim>(scenario);
    const int port = sim_->start();
    // A failed assertion leaves only start(): http_ and portal_ stay null, so the test must not go
    // on to log_in().
    ASSERT_NE(port, 0);
    const std::string p = ":" + std::to_string(port);
    HttpOptions options;
    // Entries read host:port:address, so the port must be known before the client is built.
    options.resolve = {"portal.velmora.test" + p + ":127.0.0.1",
                       "www.velmora.test" + p + ":127.0.0.1"};
    http_ = std::make_unique<HttpClient>(jar_, options);
    portal_ =
        std::make_unique<PortalConnection>(*http_, PortalHosts{portal_host(), builtin_host()});
}

void PortalTest::TearDown() {
    // Null when a test never called start().
    if (sim_) {
        sim_->stop();
    }
}

std::string PortalTest::portal_host() const {
    return "portal.velmora.test:" + std::to_string(sim_->port());
}

std::string PortalTest::builtin_host() const {
    return "www.velmora.test:" + std::to_string(sim_->port());
}

// Both fields are enciphered here because the simulator deciphers them before it compares.
bool PortalTest::log_in(const std::string& account, const std::string& password) {
    return submit_login(*portal_, encrypt_login_field(account), encrypt_login_field(password)) ==
           LoginPost::accepted;
}

std::vector<sim::LoggedRequest> PortalTest::requests_to(const std::string& path) const {
    std::vector<sim::LoggedRequest> out;
    for (const auto& r : sim_->requests()) {
        if (r.path() == path) {
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace velmora::test
