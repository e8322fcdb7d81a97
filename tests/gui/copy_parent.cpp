// A supervisor of one copy and nothing else, for the test that kills the supervisor: runs
// the program given as its first argument through LocalCopy until it is killed.

#include <QCoreApplication>

#include "accounts/local_copy.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    velmora::LocalCopy runner({.program = QString::fromLocal8Bit(argv[1]),
                                .data_dir = QStringLiteral("/nowhere"),
                                .account = QStringLiteral("demo"),
                                .kind = QStringLiteral("required"),
                                .stop = QStringLiteral("none")});
    runner.start();
    return app.exec();
}
