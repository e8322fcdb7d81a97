#pragma once
// A simulated portal on loopback and a portal connection to it. The portal's two hosts are
// two names under one domain, both resolved to 127.0.0.1, so a test can tell which host a
// request used while the session cookie serves both, as the real portal's does.

#include <gtest/gtest.h>

#include <memory>

#include "portal/portal_connection.h"
#include "portal_sim/portal_sim.h"
#include "web/http_client.h"

namespace velmora::test {

class PortalTest : public ::testing::Test {
protected:
    // The student of most tests: one account, a few courses, some history.
    static sim::Scenario default_scenario();

    // Starts the portal with `scenario` as the test has left it.
    void start();
    void TearDown() override;

    std::string portal_host() const;   // "portal.velmora.test:PORT"
    std::string builtin_host() const;  // "www.velmora.test:PORT"
    bool log_in(const std::string& account = "student01",
                const std::string& password = "pa'ss\\中");

    std::vector<sim::LoggedRequest> requests() const { return sim_->requests(); }
    // The requests whose path is `path`, in order.
    std::vector<sim::LoggedRequest> requests_to(const std::string& path) const;

    sim::Scenario scenario = default_scenario();
    std::unique_ptr<sim::PortalSim> sim_;
    CookieJar jar_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<PortalConnection> portal_;
};

}  // namespace velmora::test
