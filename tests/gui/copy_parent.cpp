// A supervisor of one copy and nothing else, for the tests that kill the supervisor: runs
// the program given as its first argument through LocalCopy, for the data folder given as
// its second (if any), until it is killed. Each change of the copy is a line on its output,
// the copy's process id and state ("4242 studying"): the test follows that process.

#include <QCoreApplication>

#include <cstdio>
#include <string_view>

#include "accounts/local_copy.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();  // wide on Windows
    if (arguments.size() < 2) {
        return 2;
    }
    velmora::LocalCopy runner({.program = arguments[1],
                                .data_dir = arguments.size() > 2 ? arguments[2]
                                                                 : QStringLiteral("/nowhere"),
                                .account = QStringLiteral("demo"),
                                .kind = QStringLiteral("required"),
                                .stop = QStringLiteral("none")});
    runner.on_change = [&runner] {
        const std::string_view state = velmora::copy_state_name(runner.status().state);
        std::printf("%lld %.*s\n", static_cast<long long>(runner.process_id()),
                    static_cast<int>(state.size()), state.data());
        std::fflush(stdout);
    };
    runner.start();
    return app.exec();
}
