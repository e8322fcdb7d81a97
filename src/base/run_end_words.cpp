/*
 * Gives each way a run can end a fixed Chinese phrase.
 */
#include "base/run_end_words.h"

namespace velmora {

std::string run_end_words(RunEnd end) {
    // With no default case, a compiler can warn when a new RunEnd has no phrase.
    switch (end) {
        case RunEnd::nothing_left:
            return "全部学完";
        case RunEnd::stop_rule:
            return "达到关闭规则";
        case RunEnd::bad_settings:
            return "设置有误";
        case RunEnd::no_password:
            return "没有保存密码";
        case RunEnd::login_refused:
            return "密码错误";
        case RunEnd::portal_unreachable:
            return "门户网站无法连接";
        case RunEnd::page_not_understood:
            return "门户网站页面无法识别";
        case RunEnd::courses_set_aside:
            return "剩余课程无法打开";
        case RunEnd::interrupted:
            return "已停止";
    }
    // Reached only by a value outside the enumerators, such as a cast number.
    return "已结束";
}

}  // namespace velmora
