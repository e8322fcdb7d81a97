#pragma once
// The program's message boxes, with a seam for tests: answers given in advance are used
// instead of showing a box, and every text asked or told is recorded.

#include <QString>

#include <deque>
#include <vector>

class QWidget;

namespace velmora {

class Dialogs {
public:
    // Yes and No with the question icon; true for Yes.
    static bool question(QWidget* parent, const QString& text, const QString& caption);
    // OK only; `caption` empty gives the default "信息：".
    static void information(QWidget* parent, const QString& text, const QString& caption = {});
    static void error(QWidget* parent, const QString& text, const QString& caption = {});

    // For tests: the next questions are answered with these, and no box is shown while any
    // answer is preset (information boxes are then not shown either).
    static void preset_answers(std::deque<bool> answers);
    static std::vector<QString> shown();  // texts since the last preset_answers
    // Real boxes again, as outside tests.
    static void show_boxes();
    // The program is ending: no box is shown any more, questions are answered No.
    static void set_closing(bool closing);
};

// Qt's own texts (the Yes and No of every question, the edit boxes' menus) in Chinese, from
// the system's Qt translations; false when they are not installed.
// A font with Chinese glyphs for the whole program, where the system's default has none
// (Windows' message font is a Latin one; Qt would not always fall back). True when it changed.
bool choose_chinese_font();
bool load_qt_translations();

}  // namespace velmora
