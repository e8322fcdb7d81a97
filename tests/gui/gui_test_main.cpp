// GoogleTest's main with a QApplication, for tests that open real windows (under Xvfb).

#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>

static void init_pictures() {
    Q_INIT_RESOURCE(velmora);
}

#if defined(__SANITIZE_ADDRESS__)
// The browser engine frees with sized deletes that ASan takes for mismatches, and it and the
// GL stack it loads leak at exit; none of that is this project's code.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0:detect_leaks=0";
}
#endif

int main(int argc, char** argv) {
    if (::getuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // As the desktop program starts: no GL, the browser engine on the software scene graph.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    init_pictures();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
