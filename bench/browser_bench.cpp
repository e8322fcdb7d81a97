// The reflection window against the simulated portal, opened through the browser module as
// the desktop program opens it: the time from asking for the window to a filled form (the
// first run loads the module and starts the engine), and the peak memory with one browser
// window open. Run under a display (bench/README.md). Usage: velmora_browser_bench [runs]

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <string>

#include <QWidget>

#include "gui/browser_module.h"
#include "portal/comments.h"
#include "portal/login.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/scenario.h"
#include "web/http_client.h"
#include "web/login_cipher.h"

// Runs the simulated portal in this process, logs in to it, and then times the opening of the
// reflection window, five times unless an argument gives another number. The login and the browser
// module share one cookie jar, and through the hooks the module calls back into this program for
// the pool of reflections. A run ends when the window's filled property turns true or 30 seconds
// have passed. The last window is left open for the second memory reading.
static void init_pictures() {
    // The macro declares the resource's init function where it is expanded, so it has to stand in
    // a function outside any namespace, or the program would not link.
    Q_INIT_RESOURCE(velmora);
}

namespace {

// VmHWM is the peak resident size in kB, so closing a window does not lower it. A value of 204800
// kB gives 200; -1 means the line was not found.
long peak_memory_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora;
    // Chromium refuses to start as root while its sandbox is on.
    if (::getuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    init_pictures();
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;

    sim::Scenario scenario = sim::load_scenario(std::string(VELMORA_SOURCE_DIR) +
                                                "/tests/portal_sim/scenarios/demo.json");
    sim::PortalSim portal_sim(scenario);
    portal_sim.start();
    CookieJar jar;
    HttpClient http(jar);
    PortalConnection portal(http, {portal_sim.host(), portal_sim.host()});
    submit_login(portal, encrypt_login_field("demo"), encrypt_login_field("demo"));
    const long before = peak_memory_mib();
    {
        BrowserHooks hooks;
        hooks.builtin_host = QString::fromStdString(portal_sim.host());
        hooks.gather = [&](int, auto done) {
            ReflectionSource source;
            auto pool = gather_reflection_pool(portal, 120, source);
            done(pool, source);
        };
        hooks.check = [](std::function<void(bool)> done) { done(false); };
        std::unique_ptr<BrowserWindowsApi> windows;
        double total_ms = 0;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            // The timer is already running here, so the load counts towards the first run.
            if (!windows) {
                std::string problem;
                windows = load_browser_windows(jar, hooks, problem);
                if (!windows) {
                    std::fprintf(stderr, "the browser module: %s\n", problem.c_str());
                    return 1;
                }
            }
            QWidget* window = windows->open_reflection_window();
            // qWait handles events while it waits; a plain sleep would block the window's own work
            // on this thread.
            while (!window->property("filled").toBool() && timer.elapsed() < 30000)
                QTest::qWait(5);
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            total_ms += ms;
            std::printf("run %d: %.0f ms to a filled form\n", run + 1, ms);
            if (run + 1 < runs) {
                window->close();
                QTest::qWait(200);
            }
        }
        if (qEnvironmentVariableIsSet("BENCH_HOLD"))  // to look at the window
            QTest::qWait(5000);
        std::printf(
            "mean time from opening to a filled form: %.0f ms (the first run loads the module "
            "and starts the browser engine)\n",
            total_ms / runs);
        std::printf(
            "peak memory of the program: %ld MiB before, %ld MiB with one browser window open "
            "(the browser's own processes not counted)\n",
            before, peak_memory_mib());
    }
    portal_sim.stop();
    return 0;
}
