// The velmora-portal-sim program as the demo and a user run it: a scenario file in, a
// portal on loopback out.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "portal/comments.h"
#include "portal/completed_courses.h"
#include "portal/course_lists.h"
#include "portal/login.h"
#include "web/login_cipher.h"

// Starts the simulator as a child process and judges it from outside, by its output, its pages and
// its exit status. The first test reads the address from the child's first line of output, logs in
// there, reads lists, hours and comments through the client's own functions, then ends the child
// with SIGTERM. That order is needed: the port is known from that line, and the student pages come
// after the login. The second test looks at the exit status alone. POSIX leaves the declaration of
// environ to the program, and both spawns hand it on.
extern char** environ;

namespace velmora::test {
namespace {

TEST(SimProgram, ServesTheDemoScenario) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output, so the test can read what the
    // program prints.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string scenario =
        std::string(VELMORA_SOURCE_DIR) + "/tests/portal_sim/scenarios/demo.json";
    const char* argv[] = {VELMORA_PORTAL_SIM, "--scenario", scenario.c_str(), "--utf8", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(
        posix_spawn(&pid, VELMORA_PORTAL_SIM, &actions, nullptr, const_cast<char**>(argv), environ),
        0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own copy of the write end. Otherwise a child that dies without
    // printing would leave fgets waiting, since end of file comes when the last write end is
    // closed.
    close(out[1]);

    FILE* lines = fdopen(out[0], "r");
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, lines), nullptr);
    const std::string first(line);
    ASSERT_TRUE(first.starts_with("listening on 127.0.0.1:")) << first;
    const std::string host = first.substr(13, first.find('\n') - 13);

    CookieJar jar;
    HttpClient http(jar);
    PortalConnection portal(http, {host, host});
    EXPECT_EQ(submit_login(portal, encrypt_login_field("demo"), encrypt_login_field("demo")),
              LoginPost::accepted);
    PortalSession session;
    EXPECT_EQ(check_login(portal, session), LoginCheck::logged_in);
    CourseList required;
    fetch_required_list(portal, required);
    ASSERT_EQ(required.size(), 2u);
    EXPECT_EQ(required[0].title, "新时代党的建设总要求");
    CompletedList completed;
    EXPECT_DOUBLE_EQ(read_todays_hours(
                         portal, completed,
                         civil_date_at(std::chrono::system_clock::now(), default_portal_utc_offset))
                         .hours,
                     1.0);
    // The reflection helper draws any course id from 50..1200: each has comments to offer.
    for (const int id : {50, 333, 1200}) {
        ReflectionSource source;
        const ReflectionPool pool = gather_reflection_pool(portal, id, source);
        EXPECT_EQ(pool.size(), 3u) << id;
        EXPECT_FALSE(source.course_title.empty()) << id;
    }

    // WIFEXITED is false for a process killed by a signal, so the check below holds only if the
    // program catches SIGTERM and exits with 0 itself. The pipe is closed after the wait, so the
    // child can still print while it shuts down.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    fclose(lines);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SimProgram, RejectsABadScenario) {
    const char* argv[] = {VELMORA_PORTAL_SIM, "--scenario", "/nonexistent.json", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(
        posix_spawn(&pid, VELMORA_PORTAL_SIM, nullptr, nullptr, const_cast<char**>(argv), environ),
        0);
    int status = 0;
    waitpid(pid, &status, 0);
    // Status 1 also tells a refused scenario from a child that crashed, for which WIFEXITED would
    // be false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
}  // namespace velmora::test
