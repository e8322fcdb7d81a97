// velmora-portal-sim: the simulated learning portal on loopback, for tests, benchmarks and
// the demo. Prints "listening on 127.0.0.1:PORT" and serves until interrupted.

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "portal_sim/portal_sim.h"

namespace {

// A signal handler may portably write little more than a volatile sig_atomic_t, so it sets this
// flag and the main loop does the stopping.
volatile std::sig_atomic_t stop_requested = 0;

void on_signal(int) {
    stop_requested = 1;
}

// Exit status 2 means bad arguments; a scenario or port that fails gives 1.
int usage() {
    std::fprintf(stderr,
                 "usage: velmora-portal-sim --scenario FILE [--port N] [--utf8]\n"
                 "                          [--faults SEED:PERCENT:STALL_MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenario_path;
    int port = 0;
    bool utf8 = false;
    unsigned fault_seed = 0;
    double fault_percent = 0;
    long stall_ms = 0;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its value fails the `i + 1 < argc` test and ends in
        // usage().
        if (std::strcmp(argv[i], "--scenario") == 0 && i + 1 < argc) {
            scenario_path = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--faults") == 0 && i + 1 < argc) {
            // All three parts are required: 7:5:200 means seed 7, 5 percent of requests, stalls of
            // 200 ms.
            if (std::sscanf(argv[++i], "%u:%lf:%ld", &fault_seed, &fault_percent, &stall_ms) != 3) {
                return usage();
            }
        } else if (std::strcmp(argv[i], "--utf8") == 0) {
            utf8 = true;
        } else {
            return usage();
        }
    }
    if (scenario_path.empty()) {
        return usage();
    }
    velmora::sim::Scenario scenario;
    try {
        scenario = velmora::sim::load_scenario(scenario_path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-portal-sim: %s\n", e.what());
        return 1;
    }
    // The flag can only switch UTF-8 on; a scenario that asks for it keeps it.
    scenario.utf8 = scenario.utf8 || utf8;
    velmora::sim::PortalSim sim(std::move(scenario));
    if (sim.start(port) == 0) {
        std::fprintf(stderr, "velmora-portal-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // Set before the address is printed, so a client that waits for that line meets faults from
    // its first request. 5 percent becomes a probability of 0.05.
    if (fault_percent > 0) {
        sim.inject_random_faults(fault_seed, fault_percent / 100,
                                 std::chrono::milliseconds(stall_ms));
    }
    // Flushed at once, since output to a pipe is buffered and a parent process would wait for the
    // address.
    std::printf("listening on %s\n", sim.host().c_str());
    std::fflush(stdout);
    while (!stop_requested) {
        pause();
    }
    sim.stop();
    // What a soak run reports.
    const velmora::sim::Scenario state = sim.state();
    // Only minutes count here, so a course with its quiz still to do, or one of length 0, is
    // counted as finished.
    int finished = 0;
    for (const auto& course : state.courses) {
        finished += course.minutes_done >= course.length_minutes ? 1 : 0;
    }
    std::printf("requests %ld\ncourses finished %d of %zu\n", sim.request_count(), finished,
                state.courses.size());
    // Indexed by the same number as the counts, so the names must follow RandomFault's order and a
    // new kind needs a name here.
    const char* kinds[] = {"server_error", "empty_page", "garbage", "lost_session",
                           "dropped",      "stalled",    "restart"};
    const std::vector<long> counts = sim.random_fault_counts();
    for (size_t k = 0; k < counts.size(); ++k) {
        std::printf("fault %s %ld\n", kinds[k], counts[k]);
    }
    // Per address: how often it was asked for, and the shortest time between two asks.
    std::map<std::string, std::pair<long, double>> paths;
    std::map<std::string, std::chrono::steady_clock::time_point> last;
    for (const auto& request : sim.requests()) {
        // A path starts at 0 asks and a gap of 1e9 ms, so one asked for only once prints
        // 1000000000. Asks at 0, 300 and 400 ms print 3 and 100.
        auto& [count, shortest] = paths.try_emplace(request.path(), 0, 1e9).first->second;
        ++count;
        if (auto before = last.find(request.path()); before != last.end()) {
            shortest = std::min(shortest, std::chrono::duration<double, std::milli>(
                                              request.at - before->second)
                                              .count());
        }
        last[request.path()] = request.at;
    }
    for (const auto& [path, figures] : paths) {
        std::printf("path %s %ld %.0f\n", path.c_str(), figures.first, figures.second);
    }
    std::fflush(stdout);
    return 0;
}
