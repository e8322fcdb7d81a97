/*
 * Chooses the application's style sheet: the user's file if it can be read and parsed, otherwise
 * the built-in one from the resources. A probe widget tests the file before it is applied, so the
 * QApplication must exist first.
 */
#include "gui/skin.h"
#include "base/path_text.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

namespace velmora {
namespace {

QString read_text(const QString& file, bool& ok) {
    QFile in(file);
    ok = in.open(QIODevice::ReadOnly);
    return ok ? QString::fromUtf8(in.readAll()) : QString();
}

// Qt says a style sheet does not parse only as a warning, when a widget is polished with it.
bool parses(const QString& style_sheet) {
    // Static because a message handler is a plain function pointer and its lambda can capture
    // nothing.
    static bool failed = false;
    failed = false;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (message.contains(QStringLiteral("Could not parse"))) {
                failed = true;
            }
        });
    {
        QWidget probe;
        probe.setStyleSheet(style_sheet);
        // The probe is never shown, so polishing must be forced for the sheet to be parsed while
        // the handler listens.
        probe.ensurePolished();
    }
    qInstallMessageHandler(previous);
    return !failed;
}

}  // namespace

void apply_skin(const std::string& setting, const std::filesystem::path& data_dir,
                std::string& problem) {
    problem.clear();
    // Leaves the application's style sheet as it is.
    if (setting == "none") {
        return;
    }
    bool ok = false;
    QString style_sheet;
    if (!setting.empty()) {
        std::filesystem::path file = path_from_utf8(setting);
        // "dark.qss" is looked up in data_dir; an absolute path is used unchanged.
        if (file.is_relative()) {
            file = data_dir / file;
        }
        style_sheet = read_text(QString::fromStdString(utf8_of(file)), ok);
        if (!ok) {
            problem = "the skin " + utf8_of(file) + " cannot be read; the built-in skin is used";
        } else if (!parses(style_sheet)) {
            ok = false;
            problem = "the skin " + utf8_of(file) + " is no style sheet Qt can read; the built-in skin is used";
        }
    }
    // Also taken for an empty setting, with problem left empty.
    if (!ok) {
        style_sheet = read_text(QStringLiteral(":/skin/velmora.qss"), ok);
    }
    qApp->setStyleSheet(style_sheet);
}

}  // namespace velmora
