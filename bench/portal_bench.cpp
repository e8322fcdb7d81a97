// One whole study pass of requests against the simulated portal on loopback: login, credit
// record twice, today's hours, required list, play, progress. The same requests are then
// replayed as bare fetch_page calls; the client's overhead is what the pass took beyond
// them, less the designed 1 ms pauses after list items, as a share of the pass.

#include <benchmark/benchmark.h>
#include "web/text_codec.h"

#include "base/pause.h"
#include "portal/completed_courses.h"
#include "portal/course_lists.h"
#include "portal/credit_record.h"
#include "portal/login.h"
#include "portal/playback.h"
#include "portal_sim/portal_sim.h"
#include "web/login_cipher.h"

namespace {

using namespace velmora;

double seconds_since(std::chrono::steady_clock::time_point began) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

sim::Scenario pass_scenario() {
    sim::Scenario s;
    s.accounts.push_back({"student01", "secret", "student01"});
    s.minutes_per_read = 0;  // the course never ends, so every pass is the same
    for (int i = 0; i < 20; ++i) {
        s.courses.push_back({.user_course_id = std::to_string(1000 + i),
                             .course_id = std::to_string(300 + i),
                             .title = "第" + std::to_string(i) + "讲 党的建设",
                             .length_minutes = 30});
    }
    for (int i = 0; i < 10; ++i) {
        s.reflections.push_back({"心得", i % 2 == 0, "2"});
        s.completed.push_back({sim::today_date(), "已完成课程", "1"});
    }
    return s;
}

void BM_StudyPass(benchmark::State& state) {
    sim::PortalSim portal_sim(pass_scenario());
    portal_sim.start();
    CookieJar jar;
    HttpClient http(jar);
    PortalConnection portal(http, {portal_sim.host(), portal_sim.host()});
    const std::string account = encrypt_login_field("student01");
    const std::string password = encrypt_login_field("secret");

    // Designed pauses per pass: 1 ms after each reflection row (11, twice), course (20)
    // and completed row (10), as long as this machine's sleeps really take.
    const auto sleep_began = std::chrono::steady_clock::now();
    for (int i = 0; i < 52; ++i)
        pump_wait(std::chrono::microseconds(1000));
    const double pauses = seconds_since(sleep_began);

    double pass_total = 0, replay_total = 0;
    for (auto _ : state) {
        portal_sim.clear_requests();
        auto began = std::chrono::steady_clock::now();
        submit_login(portal, account, password);
        PortalSession session;
        check_login(portal, session);
        CreditSummary credits;
        read_credit_record(portal, credits);
        CompletedList completed;
        read_todays_hours(
            portal, completed,
            civil_date_at(std::chrono::system_clock::now(), default_portal_utc_offset));
        CourseList required;
        fetch_required_list(portal, required);
        read_credit_record(portal, credits);
        PlayState play;
        play_course(portal, required.at(0).user_course_id, play);
        VideoProgress progress;
        read_progress(portal, play, progress);
        pass_total += seconds_since(began);
        if (required.size() != 20 || session.login_name.empty())
            state.SkipWithError("pass failed");

        const auto pass_requests = portal_sim.requests();
        began = std::chrono::steady_clock::now();
        for (const auto& r : pass_requests) {
            http.fetch_page({.url = "http://" + r.host + r.target,
                             .method = r.method == "POST" ? HttpMethod::post : HttpMethod::get,
                             .body_text = r.body});
        }
        replay_total += seconds_since(began);
    }
    const double n = static_cast<double>(state.iterations());
    const double pass = pass_total / n, replay = replay_total / n;
    state.counters["pass_ms"] = 1000 * pass;
    state.counters["pauses_ms"] = 1000 * pauses;
    state.counters["requests_ms"] = 1000 * replay;
    state.counters["overhead"] = (pass - pauses - replay) / pass;
    portal_sim.stop();
}
BENCHMARK(BM_StudyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
