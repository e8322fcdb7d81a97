#pragma once
// The reflection window 发表思悟: the portal's reflection form in a browser, its title and
// text filled from the comment page of a course drawn at random. The user submits it.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "portal/records.h"

class QPushButton;

namespace velmora {

class BrowserView;
class BrowserViews;

class ReflectionWindow : public QWidget {
public:
    // Gathers the pool of a course id off the GUI thread; calls back on the GUI thread.
    using Gather = std::function<void(
        int course_id,
        std::function<void(std::vector<std::string> pool, ReflectionSource source)>)>;

    // The page is shown in a view of `views`.
    ReflectionWindow(BrowserViews& views, const QString& form_address, Gather gather,
                     QWidget* parent = nullptr);

    BrowserView* browser() const { return browser_; }
    QPushButton* course_button() const { return course_button_; }
    QPushButton* text_button() const { return text_button_; }
    // The form was (re)filled: for tests and the benchmark.
    std::function<void()> on_filled;

    void change_course();  // 按钮1
    void change_text();    // 按钮2

private:
    void fill_text_from_pool();

    BrowserView* browser_ = nullptr;
    QPushButton* course_button_ = nullptr;
    QPushButton* text_button_ = nullptr;
    Gather gather_;
    std::vector<std::string> pool_;
    ReflectionSource source_;
    bool filled_once_ = false;
};

}  // namespace velmora
