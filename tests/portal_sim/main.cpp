// velmora-portal-sim: the simulated learning portal on loopback, for tests, benchmarks and
// the demo. Prints "listening on 127.0.0.1:PORT" and serves until interrupted.

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "portal_sim/portal_sim.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void on_signal(int) {
    stop_requested = 1;
}

int usage() {
    std::fprintf(stderr, "usage: velmora-portal-sim --scenario FILE [--port N] [--utf8]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenario_path;
    int port = 0;
    bool utf8 = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scenario") == 0 && i + 1 < argc) {
            scenario_path = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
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
    scenario.utf8 = scenario.utf8 || utf8;
    velmora::sim::PortalSim sim(std::move(scenario));
    if (sim.start(port) == 0) {
        std::fprintf(stderr, "velmora-portal-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::printf("listening on %s\n", sim.host().c_str());
    std::fflush(stdout);
    while (!stop_requested) {
        pause();
    }
    sim.stop();
    return 0;
}
