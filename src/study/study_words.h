#pragma once
// The words the user reads of the portal's troubles, made from what happened (the step, how
// its last read ended, the course): one place for them, apart from the engine's decisions.
// GBK, as every text of the core (the literals are in the .cpp).

#include <chrono>
#include <string>

#include "study/step_troubles.h"

namespace velmora {

// What fails: "课程列表读取失败", "学员信息页面无法识别", "无法连接门户网站" …;
// `course_title`: the course of an opening that failed.
std::string trouble_words(PortalStep step, ReadOutcome last, const std::string& course_title);
// The notice of an outage, told once: "门户网站出错（…），学习助手会继续重试" …
std::string outage_words(ReadOutcome last, const std::string& trouble);
// The run gives up after `limit`: "门户网站30分钟无法连接，停止学习" …
std::string give_up_words(ReadOutcome last, const std::string& trouble, std::chrono::minutes limit);

}  // namespace velmora
