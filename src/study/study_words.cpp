/*
 * Builds the Chinese sentences the user reads from kinds, outcomes and figures. notice_words is
 * the hub: it picks the sentence by the notice's kind and leaves many of them to the smaller
 * functions, making the trouble text with trouble_words first where the outage and give-up
 * sentences wrap it. Nothing here keeps state or converts text, so the strings passed in must
 * already be in the encoding of the literals they are joined to.
 */
#include "study/study_words.h"

namespace velmora {

std::string trouble_words(PortalStep step, ReadOutcome last, const std::string& course_title) {
    // Tested before the step, because without a connection the step makes no difference to the
    // text.
    if (last == ReadOutcome::unreachable) {
        return "无法连接门户网站";  // only when no reply came at all
    }
    // Only a page of another shape counts as not understood; failed, logged_out and even answer
    // take the wording of a failed request.
    const bool understood = last != ReadOutcome::not_the_page;
    switch (step) {
        case PortalStep::login:
            return understood ? "登录请求失败" : "学员信息页面无法识别";
        case PortalStep::course_list:
            return understood ? "课程列表读取失败" : "课程列表页面无法识别";
        case PortalStep::credit_record:
            return understood ? "学时记录读取失败" : "学时记录页面无法识别";
        case PortalStep::todays_hours:
            return understood ? "已完成课程读取失败" : "已完成课程页面无法识别";
        // The one step whose words depend on the title, so it is settled after the switch.
        case PortalStep::course_opening:
            break;
    }
    if (course_title.empty()) {
        return understood ? "课程都无法打开" : "课程页面无法识别";  // every course's opening
    }
    // With a title the text is the same whether the opening failed or brought an unknown page.
    return "课程打开失败：" + course_title;
}

std::string outage_words(ReadOutcome last, const std::string& trouble) {
    switch (last) {
        case ReadOutcome::unreachable:
            return "门户网站暂时无法连接，学习助手会继续重试";
        case ReadOutcome::not_the_page:
            return "门户网站返回了无法识别的页面（" + trouble + "），学习助手会继续重试";
        // Takes failed, logged_out and answer; the trouble in brackets tells which step it was.
        default:
            return "门户网站出错（" + trouble + "），学习助手会继续重试";
    }
}

std::string give_up_words(ReadOutcome last, const std::string& trouble, std::chrono::minutes limit) {
    const std::string minutes = std::to_string(limit.count());
    if (last == ReadOutcome::not_the_page) {
        return "门户网站" + minutes + "分钟返回无法识别的页面（" + trouble + "），停止学习";
    }
    if (last == ReadOutcome::unreachable) {
        return "门户网站" + minutes + "分钟无法连接，停止学习";
    }
    return "门户网站" + minutes + "分钟没有正常回答（" + trouble + "），停止学习";
}

// total_hours enters only the power-off text of the total-hours rule; the closing text of that
// rule names no number. Any other rule, since_login included, gets the wording with a fixed 5.
std::string stop_notice_words(StopRule rule, StopAction action, int total_hours) {
    if (rule == StopRule::total_hours) {
        return action == StopAction::close_program
                   ? "软件设置了够设置学时关闭程序，五秒后关闭！"
                   : "软件设置了够" + std::to_string(total_hours) + "学时关闭电脑，五秒后关闭！";
    }
    return action == StopAction::close_program ? "软件设置了够5学时关闭程序，五秒后关闭！"
                                               : "软件设置了够5学时关闭电脑，五秒后关闭！";
}

std::string total_target_words(const std::string& total) {
    return "总学时已经够：" + total;
}

std::string total_target_question(const std::string& total) {
    return "总分已经够：" + total + " 是否继续";
}

std::string daily_target_words(const std::string& today) {
    return "今天获得学时：" + today + "，已经够要求";
}

std::string reflections_question(const std::string& today) {
    return "今天获得学时：" + today + "已经够要求，继续学时将无效！去发表思悟吧";
}

std::string stop_rule_reached_words(StopRule rule) {
    return rule == StopRule::since_login ? "登录以来已经获得5学时" : "已达到设置的总学时";
}

std::string rest_words(RestReason reason, const std::string& until) {
    // Each reason brings its own comma, so the empty one for the study hours leaves no stray
    // punctuation before the rest.
    const std::string why = reason == RestReason::daily_hours      ? "今日已够5学时，"
                            : reason == RestReason::left_for_today ? "课程待门户网站确认学完，"
                                                                   : "";
    return why + "休息中，" + until + "继续";
}

std::string audit_words(bool revoked, const std::string& title, const std::string& day,
                        bool by_the_clock) {
    // revoked is tested first, so by_the_clock matters only for hours that were not counted.
    return revoked        ? "学时被撤销：" + title + "（" + day + "学完）"
           : by_the_clock ? "学时未计入：" + title + "（" + day + "计时学完）"
                          : "学时未计入：" + title + "（" + day + "学完，门户网站没有确认）";
}

std::string notice_words(const StudyNotice& n) {
    // A lambda, so the trouble text is made only for the kinds that use it: retrying, failing_on,
    // outage and gave_up.
    const auto trouble = [&n] { return trouble_words(n.step, n.outcome, n.title); };
    switch (n.kind) {
        case NoticeKind::none:
            return {};
        case NoticeKind::retrying:
            // The unit of amount depends on the kind: seconds here, minutes for gave_up and
            // list_unconfirmed.
            return trouble() + "，" + std::to_string(n.amount) + "秒后重试";
        case NoticeKind::failing_on:
            return trouble() + "，学习继续";
        case NoticeKind::outage:
            return outage_words(n.outcome, trouble());
        case NoticeKind::gave_up:
            return give_up_words(n.outcome, trouble(), std::chrono::minutes(n.amount));
        case NoticeKind::list_unconfirmed:
            // The std::string is needed: both arms are plain character pointers, which + cannot
            // join to a literal.
            return std::string(n.course_kind == CourseKind::required ? "必修课" : "选修课") +
                   "列表没有课程，" + std::to_string(n.amount) + "分钟后再读一次确认";
        case NoticeKind::left_for_today:
            return "门户网站还没有把课程标为学完，今天不再学：" + n.title;
        case NoticeKind::left_for_good:
            return "门户网站两天都没有把课程标为学完，请到网站上完成它要求的其他内容"
                   "（如测验、问卷），本程序不再学它：" + n.title;
        case NoticeKind::set_aside:
            return "课程无法打开，暂时跳过：" + n.title;
        case NoticeKind::only_set_aside_left: {
            std::string titles;
            for (const std::string& title : n.titles) {
                // The separator goes in only once titles holds something, so three titles get two
                // and a single title none.
                titles += (titles.empty() ? "" : "、") + title;
            }
            return "以下课程无法打开：" + titles;
        }
        case NoticeKind::nothing_left:
            return "没有可以播放的课程了";
        case NoticeKind::course_finished:
            return "课程学习完成：" + n.title;
        case NoticeKind::login_refused:
            return "帐号登录失败，请检查帐号和密码";
        case NoticeKind::total_target:
            return total_target_words(n.figure);
        case NoticeKind::daily_target:
            return daily_target_words(n.figure);
        case NoticeKind::stop_rule_reached:
            return stop_rule_reached_words(n.rule);
        case NoticeKind::powering_off:
            return "五秒后关闭电脑";
        case NoticeKind::resting:
            // For a rest, figure carries the time it ends; the target notices keep hours in it.
            return rest_words(n.rest, n.figure);
        case NoticeKind::credit_revoked:
            return audit_words(true, n.title, n.day);
        case NoticeKind::credit_not_counted:
            return audit_words(false, n.title, n.day, n.by_the_clock);
        case NoticeKind::record_unwritable:
            return "学习记录无法写入，学时核对的结果没有记下";
    }
    return {};
}

std::string login_trouble_caption(PortalStep step, ReadOutcome last) {
    // The empty title makes a failed course_opening read as no course opening at all.
    return "帐号登录：" + trouble_words(step, last, {});
}

std::string login_refused_caption() {
    return "帐号登录：登录失败请检查";
}

std::string logged_in_caption(const std::string& name) {
    return name + "登录成功";
}

std::string message_title() {
    return "信息";
}

std::string power_off_refused_words() {
    return "关机失败：系统没有接受关机请求，程序关闭";
}

}  // namespace velmora
