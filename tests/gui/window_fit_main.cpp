// The window-fit tests' main: a screen of VELMORA_TEST_SCREEN's size ("1366x768") on an Xvfb
// of their own, made before the application so its screen is that one; the scale comes from
// QT_SCALE_FACTOR as users set it.

#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/private_display.h"

static void init_pictures() {
    Q_INIT_RESOURCE(velmora);
}

#if defined(__SANITIZE_ADDRESS__)
// As in the other GUI tests: the browser engine's own mismatched deletes and leaks at exit.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0:detect_leaks=0";
}
#endif

int main(int argc, char** argv) {
    std::unique_ptr<velmora::test::PrivateDisplay> display;
    const QByteArray size = qgetenv("VELMORA_TEST_SCREEN");
    if (!size.isEmpty()) {
        display = std::make_unique<velmora::test::PrivateDisplay>(size.toStdString());
        if (display->name().empty()) {
            fprintf(stderr, "no Xvfb of %s could start\n", size.constData());
            return 1;
        }
        qputenv("DISPLAY", QByteArray::fromStdString(display->name()));
    }
    // A window manager, as users have one: its title bar and borders must fit on the screen
    // too. VELMORA_TEST_WM names it ("openbox").
    pid_t wm = 0;
    const QByteArray wm_name = qgetenv("VELMORA_TEST_WM");
    if (!wm_name.isEmpty() && !display) {
        fprintf(stderr, "VELMORA_TEST_WM needs VELMORA_TEST_SCREEN\n");
        return 1;
    }
    if (!wm_name.isEmpty()) {
        wm = velmora::test::start_window_manager(wm_name.toStdString());
        if (wm == 0) {
            fprintf(stderr, "the window manager %s did not start\n", wm_name.constData());
            return 1;
        }
    }
    if (::getuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 0;
    {
        QApplication app(argc, argv);
        init_pictures();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (wm != 0) {
        ::kill(wm, SIGTERM);
        ::waitpid(wm, nullptr, 0);
    }
    return result;
}
