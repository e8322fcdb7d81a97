// GoogleTest's main with a QApplication, for tests that open real windows (under Xvfb).

#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

static void init_pictures() { Q_INIT_RESOURCE(velmora); }

int main(int argc, char** argv) {
    if (::getuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    init_pictures();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
