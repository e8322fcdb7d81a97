#include "study/study_words.h"

namespace velmora {

std::string trouble_words(PortalStep step, ReadOutcome last, const std::string& course_title) {
    if (last == ReadOutcome::unreachable) {
        return "无法连接门户网站";  // only when no reply came at all
    }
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
        case PortalStep::course_opening:
            break;
    }
    if (course_title.empty()) {
        return understood ? "课程都无法打开" : "课程页面无法识别";  // every course's opening
    }
    return "课程打开失败：" + course_title;
}

std::string outage_words(ReadOutcome last, const std::string& trouble) {
    switch (last) {
        case ReadOutcome::unreachable:
            return "门户网站暂时无法连接，学习助手会继续重试";
        case ReadOutcome::not_the_page:
            return "门户网站返回了无法识别的页面（" + trouble + "），学习助手会继续重试";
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

}  // namespace velmora
