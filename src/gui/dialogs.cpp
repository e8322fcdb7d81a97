/*
 * Shows message boxes unless preset answers or the closing flag decide first, and gives Qt Chinese
 * texts and a font that can draw them. Questions, information and errors all pass through
 * answered_by_test, which records the text and tells the caller whether a box is still wanted.
 * What it decides on is one Seam behind a mutex, changed by preset_answers, show_boxes and
 * set_closing.
 */
#include "gui/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <mutex>
#include <optional>

namespace velmora {
namespace {

// The mutex guards the other fields. An answers queue that is set but empty still keeps boxes
// away; only an unset one lets them appear.
struct Seam {
    std::mutex mutex;
    std::optional<std::deque<bool>> answers;  // set: tests answer, no box is shown
    std::vector<QString> shown;
    bool closing = false;
};

Seam& seam() {
    static Seam s;
    return s;
}

QString caption_or_default(const QString& caption) {
    return caption.isEmpty() ? QStringLiteral("信息：") : caption;
}

// True when a test, or the program's end, answers instead of a box.
bool answered_by_test(const QString& text, bool* answer) {
    // The lock ends with this function, before the caller opens a box. A box runs its own event
    // loop, and another dialog opened from there would block on a mutex its own thread still held.
    std::lock_guard lock(seam().mutex);
    seam().shown.push_back(text);
    // Checked before the presets, so while closing, queued answers stay unused and a question gets
    // No.
    if (seam().closing) {
        if (answer != nullptr) {
            *answer = false;
        }
        return true;
    }
    if (!seam().answers) {
        return false;
    }
    // Only question passes a pointer, so information and error texts use up no answer. With {true,
    // false} preset, three questions get Yes, No, and then No from the empty queue.
    if (answer != nullptr) {
        *answer = !seam().answers->empty() && seam().answers->front();
        if (!seam().answers->empty()) {
            seam().answers->pop_front();
        }
    }
    return true;
}

}  // namespace

bool Dialogs::question(QWidget* parent, const QString& text, const QString& caption) {
    bool answer = false;
    if (answered_by_test(text, &answer)) {
        return answer;
    }
    return QMessageBox::question(parent, caption_or_default(caption), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void Dialogs::information(QWidget* parent, const QString& text, const QString& caption) {
    if (answered_by_test(text, nullptr)) {
        return;
    }
    // Built by hand to have no icon; QMessageBox::information would add one.
    QMessageBox box(QMessageBox::NoIcon, caption_or_default(caption), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

void Dialogs::error(QWidget* parent, const QString& text, const QString& caption) {
    if (answered_by_test(text, nullptr)) {
        return;
    }
    QMessageBox::critical(parent, caption_or_default(caption), text);
}

void Dialogs::preset_answers(std::deque<bool> answers) {
    std::lock_guard lock(seam().mutex);
    seam().answers = std::move(answers);
    seam().shown.clear();
}

void Dialogs::set_closing(bool closing) {
    std::lock_guard lock(seam().mutex);
    seam().closing = closing;
}

void Dialogs::show_boxes() {
    std::lock_guard lock(seam().mutex);
    seam().answers.reset();
    seam().shown.clear();
}

std::vector<QString> Dialogs::shown() {
    std::lock_guard lock(seam().mutex);
    return seam().shown;
}

bool load_qt_translations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const auto load = [&folder](const char* catalog) {
        // The application owns the translator because installTranslator takes no ownership, and a
        // deleted translator no longer translates. The application object must therefore exist
        // before this runs.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QString::fromLatin1(catalog), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
        return false;
    };
    // Qt's own catalog of every module where all are installed; where only its base is
    // (the Windows folder ships Qt's base alone), that one.
    const bool loaded = load("qt_zh_CN") || load("qtbase_zh_CN");
    // Tried for its own sake: a missing catalog here does not change the result, which speaks for
    // Qt's base texts alone.
    load("qtwebengine_zh_CN");
    return loaded;
}

bool choose_chinese_font() {
    const QFont current = QApplication::font();
    const auto chinese = [](const QString& family) {
        return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
    };
    if (chinese(current.family())) {
        return false;
    }
    for (const char* family :
         {"Microsoft YaHei UI", "Microsoft YaHei", "SimSun", "Noto Sans CJK SC", "WenQuanYi Micro Hei"}) {
        if (chinese(QString::fromLatin1(family))) {
            // A copy of the current font, so size and weight stay and only the family changes. The
            // first listed family with Simplified Chinese wins; false at the end means the font
            // was left alone.
            QFont font = current;
            font.setFamilies({QString::fromLatin1(family)});
            QApplication::setFont(font);
            return true;
        }
    }
    return false;
}

}  // namespace velmora
