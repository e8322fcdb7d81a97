// velmora --demo: starts velmora-portal-sim with the demo scenario on loopback and runs the
// desktop program against it, with a fast study clock and the demo account saved.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>


#include <csignal>

#include <cstdio>
#include <fstream>

#include "accounts/child_process.h"
#include "base/path_text.h"
#include "app/desktop.h"
#include "maker/notice_record.h"
#include "settings/app_settings.h"
#include "settings/saved_accounts.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

// The simulated portal and its demo scenario: beside the program when installed, in the
// build tree when run from there.
QString find_file(const QStringList& candidates) {
    for (const auto& c : candidates) {
        if (!c.isEmpty() && QFileInfo::exists(c))
            return c;
    }
    return {};
}

}  // namespace

int run_demo(int argc, char** argv) {
    QString here;
    {
        QCoreApplication probe(argc, argv);
        here = QCoreApplication::applicationDirPath();
    }
    const QString sim = find_file({qEnvironmentVariable("VELMORA_PORTAL_SIM"),
                                   here + QStringLiteral("/velmora-portal-sim"),
                                   here + QStringLiteral("/../tests/velmora-portal-sim")});
    const QString scenario = find_file({here + QStringLiteral("/../share/velmora/demo.json"),
                                        QStringLiteral(VELMORA_DEMO_SCENARIO)});
    if (sim.isEmpty() || scenario.isEmpty()) {
        std::fprintf(stderr,
                     "velmora --demo: velmora-portal-sim or its demo scenario was not found\n");
        return 1;
    }
    QProcess portal;
    // The portal goes with the program, however the program ends (even by SIGKILL: the
    // parent-death signal; the Windows build has no simulated portal to start).
    tie_before_start(portal);
    portal.start(sim, {QStringLiteral("--scenario"), scenario});
    if (!portal.waitForStarted() || !portal.waitForReadyRead(10000)) {
        std::fprintf(stderr, "velmora --demo: the simulated portal did not start\n");
        return 1;
    }
    const QString line = QString::fromUtf8(portal.readLine()).trimmed();
    const std::string host =
        line.section(QLatin1Char(' '), 2).toStdString();  // "listening on HOST"

    QTemporaryDir data;
    const std::filesystem::path dir = path_from_utf8(data.path().toStdString());
    std::ofstream(dir / "velmora.ini")
        << "[portal]\nbuiltin_host = " << host << "\n[announcement]\naddress = http://" << host
        << "/velmora/notice.html\n[notice]\ndownload_address = http://" << host
        << "/velmora/download.html\n"
        // The fast clock's scale: an empty list is read again seconds later, not minutes.
        << "[study]\nempty_list_recheck_minutes = 0.1-0.2\n";
    create_notice_database(dir / "notice.db", host, "1500");  // a tick every 1.5 s
    SavedAccounts accounts(dir / path_from_utf8(gbk_to_utf8(SavedAccounts::file_name())),
                           default_app_settings().password_encoding);
    PortalSession demo{.password = "demo", .login_name = "demo"};
    accounts.remember(-1, demo);
    std::printf("velmora --demo: the simulated portal is at %s; account and password: demo\n",
                host.c_str());
    std::fflush(stdout);

    const int code = run_desktop(argc, argv, DesktopOptions{utf8_of(dir)});
    portal.terminate();
    portal.waitForFinished(3000);
    return code;
}

}  // namespace velmora
