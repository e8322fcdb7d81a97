#include "gui/qt_study_view.h"

#include <QLabel>
#include <QMetaObject>
#include <QStatusBar>
#include <QThread>

#include "gui/dialogs.h"
#include "gui/text_bridge.h"
#include "ui_main_window.h"

namespace velmora {

QtStudyView::QtStudyView(MainWindow* window, Hooks hooks)
    : window_(window), hooks_(std::move(hooks)) {}

void QtStudyView::on_gui(std::function<void(MainWindow&)> write) {
    QMetaObject::invokeMethod(
        window_,
        [window = window_, write = std::move(write)] {
            if (window)
                write(*window);
        },
        Qt::QueuedConnection);
}

void QtStudyView::set_login_caption(const std::string& text) {
    on_gui([t = from_gbk(text)](MainWindow& w) { w.ui().分组框3->setTitle(t); });
}

void QtStudyView::show_login_group() {
    on_gui([](MainWindow& w) { w.ui().分组框3->setVisible(true); });
}

void QtStudyView::set_logged_in_controls() {
    on_gui([](MainWindow& w) {
        w.ui().帐号组合框->setEnabled(false);
        w.ui().密码编辑框->setEnabled(false);
        w.ui().登陆按钮->setEnabled(false);
        w.ui().发表思悟按钮->setEnabled(true);
    });
}

void QtStudyView::set_account_text(const std::string& text) {
    on_gui([t = from_gbk(text)](MainWindow& w) { w.ui().帐号组合框->setEditText(t); });
}

void QtStudyView::set_busy_period(int milliseconds) {
    on_gui([milliseconds](MainWindow& w) { w.set_busy_period(milliseconds); });
}

void QtStudyView::reset_busy_bar() {
    on_gui([](MainWindow& w) { w.ui().进度条1->setValue(0); });
}

void QtStudyView::set_label(StudyLabel label, const std::string& text) {
    on_gui([label, t = from_gbk(text)](MainWindow& w) {
        auto& ui = w.ui();
        QLabel* target = nullptr;
        switch (label) {
            case StudyLabel::course_length:
                target = ui.标签2;
                break;
            case StudyLabel::minutes_counted:
                target = ui.标签3;
                break;
            case StudyLabel::percent_done:
                target = ui.标签4;
                break;
            case StudyLabel::required_hours:
                target = ui.标签6;
                break;
            case StudyLabel::elective_hours:
                target = ui.标签7;
                break;
            case StudyLabel::total_hours:
                target = ui.标签15;
                break;
            case StudyLabel::reflection_score:
                target = ui.标签22;
                break;
            case StudyLabel::todays_hours:
                target = ui.标签25;
                break;
        }
        target->setText(t);
    });
}

void QtStudyView::set_plan_caption(const std::string& text) {
    on_gui([t = from_gbk(text)](MainWindow& w) { w.ui().分组框2->setTitle(t); });
}

void QtStudyView::set_playing_caption(const std::string& text) {
    on_gui([t = from_gbk(text)](MainWindow& w) { w.ui().分组框1->setTitle(t); });
}

void QtStudyView::set_course_tab(int index) {
    on_gui([index](MainWindow& w) {
        // One list shows the queue, on whichever tab is current.
        auto* tabs = w.ui().高级选择夹1;
        w.ui().列表框1->setParent(tabs->widget(index));
        w.ui().列表框1->show();
        tabs->setCurrentIndex(index);
    });
}

void QtStudyView::show_queue(const std::vector<std::string>& titles) {
    QStringList items;
    for (const auto& title : titles)
        items << from_gbk(title);
    on_gui([items](MainWindow& w) {
        w.ui().列表框1->clear();
        w.ui().列表框1->addItems(items);
    });
}

void QtStudyView::select_queue_item(int index) {
    on_gui([index](MainWindow& w) { w.ui().列表框1->setCurrentRow(index); });
}

void QtStudyView::show_playing_look() {
    on_gui([](MainWindow& w) {
        w.ui().编辑框1->clear();
        w.ui().编辑框1->setStyleSheet(QStringLiteral("background-color: black;"));
        w.ui().图片框3->show();
        w.ui().图片框3->raise();
    });
}

void QtStudyView::set_status(StatusPart status_part, const std::string& text) {
    const int part = static_cast<int>(status_part);
    on_gui([part, t = from_gbk(text)](MainWindow& w) {
        if (auto* label =
                w.ui().状态条1->findChild<QLabel*>(QStringLiteral("状态条1_%1").arg(part))) {
            label->setText(t);
        }
    });
}

void QtStudyView::set_notice(const std::string& text) {
    on_gui([t = from_gbk(text)](MainWindow& w) { w.set_notice(t); });
}

void QtStudyView::show_connection_trouble(const std::string& text) {
    set_status(StatusPart::action,
               text);  // the status line is where the login and the playing course show
}

bool QtStudyView::ask_yes_no(const std::string& text, const std::string& caption) {
    if (ending_) {
        return false;
    }
    bool answer = false;
    QMetaObject::invokeMethod(
        window_,
        [&] {
            // Asked before the end began but answered after: No, without a box.
            if (!ending_) {
                answer = Dialogs::question(window_, from_gbk(text), from_gbk(caption));
            }
        },
        Qt::BlockingQueuedConnection);
    return answer;
}

void QtStudyView::show_message(const std::string& text, const std::string& caption) {
    on_gui([t = from_gbk(text), c = from_gbk(caption)](MainWindow& w) {
        Dialogs::information(&w, t, c);
    });
}

void QtStudyView::show_portal_login_window() {
    on_gui([this](MainWindow&) {
        if (hooks_.show_portal_login_window)
            hooks_.show_portal_login_window();
    });
}

void QtStudyView::open_reflection_window() {
    on_gui([this](MainWindow&) {
        if (hooks_.open_reflection_window)
            hooks_.open_reflection_window();
    });
}

void QtStudyView::end_program(int exit_code) {
    on_gui([this, exit_code](MainWindow&) {
        if (hooks_.end_program)
            hooks_.end_program(exit_code);
    });
}

}  // namespace velmora
