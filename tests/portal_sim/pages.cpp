/*
 * Builds the HTML the simulated portal answers with, as GBK text put together from the scenario's
 * current state. Most pages are a head() and the shared tail around their own rows, while the
 * progress reply is a bare fragment. The functions keep no state and change nothing, so what a
 * page shows depends on its arguments alone; the request handler updates the state first and
 * renders afterwards. Text from the scenario goes into the markup unescaped, so quotes or angle
 * brackets in a title become part of the HTML.
 */
#include "portal_sim/pages.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "web/text_codec.h"

namespace velmora::sim::pages {
namespace {

const std::string tabs8(8, '\t');

// The handler's page() replaces the first "charset=GBK" it finds, so the marker has to keep this
// exact spelling and stay ahead of the title and the body text.
std::string head(const std::string& title) {
    // The charset line is rewritten when the portal serves UTF-8.
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" "
           "content=\"text/html; charset=GBK\">\r\n<title>" +
           title +
           "</title>\r\n</head>\r\n<body>\r\n"
           "<div class=\"top\"><a href=\"/portal/index.action\">首页</a></div>\r\n";
}

const char* const tail = "\r\n<div class=\"footer\">干部网络学院</div>\r\n</body>\r\n</html>\r\n";

// Rounds down, so 29.9 of 30 minutes shows as 29 and the full length appears only once it is
// reached.
std::string whole_minutes(double minutes) {
    return std::to_string(static_cast<int>(std::floor(minutes)));
}

// 12 minutes of 30 give "12分/30分钟".
std::string progress_title(const SimCourse& c) {
    return whole_minutes(c.minutes_done) + "分/" + std::to_string(c.length_minutes) + "分钟";
}

// With progress_bar_changed the lists show "已学12分钟", without the length. The play and progress
// pages call progress_title() directly and keep the usual form.
std::string list_progress_title(const Scenario& s, const SimCourse& c) {
    return s.progress_bar_changed ? "已学" + whole_minutes(c.minutes_done) + "分钟"
                                  : progress_title(c);
}

// Cut to a whole number: 12 of 30 gives 40, and 29.9 of 30 gives 99. A length of 0 gives 0 instead
// of a division by zero.
std::string percent(const SimCourse& c) {
    return std::to_string(
        c.length_minutes > 0 ? static_cast<int>(100 * c.minutes_done / c.length_minutes) : 0);
}

// A course without a length never completes, nor one with a quiz still to do: both stay listed.
bool listed(const SimCourse& c) {
    // Any other course leaves the list when its minutes reach its length: 30 of 30 drops out
    // unless stays_listed holds it there.
    return c.stays_listed || c.needs_quiz || c.length_minutes <= 0 || c.minutes_done < c.length_minutes;
}

}  // namespace

std::string plain_page(const std::string& title, const std::string& text) {
    return head(title) + "<p>" + text + "</p>" + tail;
}

// Shares its title and table opening with course_list(), so a reader can tell the two apart only
// by the missing course rows.
std::string table_notice(const std::string& text) {
    return head("我的课程") + "<table class=\"list\">\r\n<tr><td>" + text + "</td></tr>\r\n</table>" +
           tail;
}

// Greets with the account's login name, which may differ from the account typed into the form.
std::string login_reply_ok(const std::string& login_name) {
    return head("学员中心") + "<div class=\"welcome\">欢迎您，" + login_name +
           " <a href=\"/portal/index!logout.action\">注销退出</a></div>" + tail;
}

// `message` is empty for a plain form and holds the reason after a refusal. seal() must stay the
// mirror of the deciphering in the login handler: the same key also serves as the IV. For
// "student01", 9 bytes are zero-filled to 16, the browser returns 32, and the first 16 are sent in
// Base64. An empty field is sent empty. f.submit() raises no submit event, so the listener does
// not run a second time on the sealed values.
std::string login_page(const std::string& message) {
    // The portal's own login form. Its script enciphers both fields as the portal's page
    // does (AES-128-CBC, zero padding, Base64) before the form is posted.
    return head("用户登录") +
           // The portal's login box sits low and to the right; the login window shows that area.
           "<div class=\"login\" style=\"position:absolute; left:600px; top:660px;\">\r\n<form "
           "id=\"loginForm\" method=\"post\" "
           "action=\"/student/j_security_check\">\r\n"
           "<input type=\"hidden\" name=\"j_uri\" value=\"/student/student.action\"/>\r\n"
           "<label>帐号</label><input type=\"text\" id=\"j_username\" name=\"j_username\" "
           "title=\"帐号\"/>\r\n"
           "<label>密码</label><input type=\"password\" id=\"j_password\" name=\"j_password\" "
           "title=\"密码\"/>\r\n"
           "<input type=\"submit\" id=\"loginButton\" value=\"登录\"/>\r\n</form>\r\n"
           "<p class=\"message\">" +
           message +
           "</p>\r\n</div>\r\n"
           "<script>\r\n"
           "var KEY = '9075310864297531';\r\n"
           "async function seal(text) {\r\n"
           "  var bytes = new TextEncoder().encode(text);\r\n"
           "  if (bytes.length === 0) return '';\r\n"
           "  var padded = new Uint8Array(Math.ceil(bytes.length / 16) * 16);\r\n"
           "  padded.set(bytes);\r\n"
           "  var raw = new TextEncoder().encode(KEY);\r\n"
           "  var key = await crypto.subtle.importKey('raw', raw, {name: 'AES-CBC'}, false, "
           "['encrypt']);\r\n"
           "  var sealed = new Uint8Array(await crypto.subtle.encrypt({name: 'AES-CBC', iv: raw}, "
           "key, padded));\r\n"
           "  sealed = sealed.slice(0, padded.length);\r\n"  // the browser's own padding block goes
           "  var s = '';\r\n"
           "  for (var i = 0; i < sealed.length; i++) s += String.fromCharCode(sealed[i]);\r\n"
           "  return btoa(s);\r\n"
           "}\r\n"
           "document.getElementById('loginForm').addEventListener('submit', async function (e) "
           "{\r\n"
           "  e.preventDefault();\r\n"
           "  var f = e.target;\r\n"
           "  f.j_username.value = await seal(f.j_username.value);\r\n"
           "  f.j_password.value = await seal(f.j_password.value);\r\n"
           "  f.submit();\r\n"
           "});\r\n"
           "</script>" +
           tail;
}

// The line breaks, the tabs and the &nbsp; around the name belong to the cell, so whoever reads
// the name has to strip them.
std::string student_info(const std::string& login_name) {
    return head("个人信息") +
           "<div class=\"tools\"><a "
           "href=\"/student/student!editInfo.action\">修改个人信息</a></div>\r\n"
           "<table class=\"info\">\r\n<tr>\r\n" +
           tabs8 + "<th>登录名\r\n" + tabs8 + "</th>\r\n" + tabs8 +
           "<td style=\"text-align: left;\">\r\n" + std::string(9, '\t') + login_name +
           "&nbsp;</td>\r\n</tr>\r\n"
           "</table>" +
           tail;
}

// Opens with the same greeting as login_reply_ok() but adds the link for editing personal details.
std::string student_index(const std::string& login_name) {
    return head("学员中心") + "<div class=\"welcome\">欢迎您，" + login_name +
           " <a href=\"/student/student!studentInfo.action?sly=shouye\">修改个人信息</a>"
           " <a href=\"/portal/index!logout.action\">注销退出</a></div>" +
           tail;
}

std::string logged_out() {
    return plain_page("已退出", "您已安全退出。");
}

// The hours row holds the planned, required and elective hours in that order. A reader must find
// it by its heading, because the credits row before it uses the same table class.
std::string study_record(const Scenario& s) {
    const double total = s.required_hours_done + s.elective_hours_done;
    std::string hours_row = "<td>" + s.planned_hours + "</td><td>" +
                            number_text(s.required_hours_done) + "</td><td>" +
                            number_text(s.elective_hours_done) + "</td>";
    // The total comes as a fourth cell only when the scenario asks for four: 10.5 required and 3
    // elective hours add a cell for 13.5. With fewer the row ends at the elective hours.
    if (s.hour_cells >= 4) {
        hours_row += "<td>" + number_text(total) + "</td>";
    }
    return head("学习档案") +
           "<div class=\"user\"><span style=\"font-size:14px;margin-left:2px;\">" + s.student_name +
           "</span></div>\r\n<table class=\"record\">\r\n<tr><th>所获学分</th><td>" +
           s.planned_credits +
           "</td><td>0</td><td>0</td><td>0</td></tr>\r\n</table><span "
           "class=\"note\">学分</span>\r\n"
           "<table class=\"record\">\r\n<tr><th>所获学时</th>" +
           hours_row + "</tr>\r\n</table><span class=\"note\">学时可能延迟刷新</span>" + tail;
}

// The course name and the date are fixed text; only title, approval and score come from the state.
// A reflection just posted through the form shows as pending with score 0.
std::string reflection_list(const Scenario& s) {
    std::string rows =
        "<table "
        "class=\"list\">\r\n<tr><th>标题</th><th>课程</th><th>时间</th><th>状态</th><th>得分</th></"
        "tr>\r\n";
    for (const auto& r : s.reflections) {
        rows += "<tr><td>" + r.title + "</td><td>课程</td><td>2026-12-01</td><td>" +
                (r.approved ? "审核通过" : "待审核") + "</td><td>" + r.score + "</td></tr>\r\n";
    }
    return head("我的思悟") + rows + "</table>" + tail;
}

std::string course_list(const Scenario& s, SimKind kind) {
    std::string rows = "<table class=\"list\">\r\n";
    for (const auto& c : s.courses) {
        // A required course not yet started is left out here and appears in not_studied_list()
        // instead. An elective needs no start and is listed at once.
        if (c.kind != kind || !listed(c) || (kind == SimKind::required && !c.started)) {
            continue;
        }
        // Only required rows carry the title attribute, so an elective's title can be read from
        // the cell text alone.
        const std::string title_cell =
            kind == SimKind::required ? "<td style=\"text-align: left;\" title=\"" + c.title + "\">"
                                      : "<td style=\"text-align: left;\">";
        rows += "<tr>\r\n" + tabs8 + title_cell + c.title + "</td>\r\n" + tabs8 + "<td>" +
                (kind == SimKind::required ? "必修" : "选修") + "</td><td>" + number_text(c.hours) +
                "</td>\r\n" + tabs8 + "<td><div class=\"jindu\" title=\"" + list_progress_title(s, c) +
                "\"><div class=\"bar\" style=\"width:" + percent(c) + "%\"></div></div></td>\r\n" +
                tabs8 + "<td><a href=\"javascript:void(0)\" onclick=\"videoList(" +
                c.user_course_id +
                ");\"><img src=\"/images/play.jpg\" alt=\"播放\"/></a></td>\r\n</tr>\r\n";
    }
    return head("我的课程") + rows + "</table>" + tail;
}

// The link carries course_id and assign_id, the pair that checkStudy.action matches to mark a
// course started. After that the course moves from this list to course_list(), where it goes by
// its user_course_id.
std::string not_studied_list(const Scenario& s) {
    std::string rows = "<table class=\"list\">\r\n";
    for (const auto& c : s.courses) {
        if (c.kind == SimKind::required && !c.started) {
            rows += "<tr><td style=\"text-align: left;\" title=\"" + c.title + "\">" + c.title +
                    "</td><td><a href=\"javascript:void(0)\" onclick=\"checkStudy(" + c.course_id +
                    ", " + c.assign_id + ");\">开始学习</a></td></tr>\r\n";
        }
    }
    return head("未学课程") + rows + "</table>" + tail;
}

// There is one item whatever the course; its play() call carries scorm_item_id, not the user
// course id.
std::string scorm_list(const SimCourse& c) {
    return head("课件列表") + "<ul>\r\n<li>" + c.title +
           " <input type=\"button\" value=\"播放\" onclick=\"play(" + c.scorm_item_id +
           ");\"/></li>\r\n</ul>" + tail;
}

// Shows the progress title unescaped, unlike progress_page().
std::string play_page(const SimCourse& c) {
    return head(c.title) + "<div id=\"player\">" + c.title +
           "</div>\r\n<div class=\"jindu\" title=\"" + progress_title(c) + "\"></div>" + tail;
}

// Made without head(), so it has no charset line to rewrite when the portal serves UTF-8.
std::string progress_page(const SimCourse& c) {
    // The player page writes its progress title escaped, as the portal's script does.
    const std::string escaped = url_encode(progress_title(c), true, true);
    return "<html><head><title>play</title></head><body>\r\n<div class=\"jindu\" title=\"" +
           escaped + "\"><div class=\"bar\" style=\"width:" + percent(c) +
           "%\"></div></div>\r\n</body></html>\r\n";
}

std::string completed_list(const Scenario& s, int page, int page_size) {
    std::string rows = "<table class=\"list\">\r\n";
    // Past the last page the portal shows the last page again (or, if the scenario says so,
    // an empty list).
    const size_t size = static_cast<size_t>(std::max(1, page_size));
    // Rounds up and gives at least one page: 5 courses at 2 a page make 3 pages, and no courses
    // make 1 empty page.
    const size_t pages = std::max<size_t>(1, (s.completed.size() + size - 1) / size);
    const size_t asked = static_cast<size_t>(std::max(1, page));
    // Continuing with 5 courses at 2 a page: page 3 starts at index 4 and shows one row, and page
    // 9 is pulled back to the same row. With completed_empty_past_end, page 9 starts at index 5,
    // so the loop adds nothing. A page or page size below 1 counts as 1.
    const size_t first = s.completed_empty_past_end && asked > pages
                             ? s.completed.size()
                             : (std::min(asked, pages) - 1) * size;
    for (size_t i = first; i < std::min(s.completed.size(), first + size); ++i) {
        const SimCompleted& c = s.completed[i];
        // The visible text can differ from the title when `shown` is set; the attribute, where
        // present, still carries the title itself.
        const std::string attribute = c.title_attribute ? " title=\"" + c.title + "\"" : "";
        rows += "<tr>\r\n<td style=\" text-align: left;padding-top: 5px;\"" + attribute + ">" +
                (c.shown.empty() ? c.title : c.shown) + "</td>\r\n<td>" + c.date +
                "&nbsp;10:20</td><td>必修</td><td>100</td><td>合格</td><td>" + c.hours +
                "</td><td>已完成</td><td>查看</td>\r\n</tr>\r\n";
    }
    return head("已完成课程") + rows + "</table>" + tail;
}

// A null page means no such course and gives a notice without a comments table. A known course
// without comments still gets its title, an empty table and a count of 0.
std::string comment_page(const SimCommentPage* page) {
    if (page == nullptr) {
        return plain_page("课程评论", "没有找到该课程。");
    }
    std::string rows = "<div class=\"title\" style=\"height:40px;\"><h4>" + page->title +
                       "课程评论</h4></div>\r\n<table class=\"comments\">\r\n";
    for (const auto& comment : page->comments) {
        rows +=
            "<tr><td style=\"text-align:justify;word-wrap: break-word; word-break: break-all; "
            "\">\r\n\t\t" +
            comment + "\r\n\t</td></tr>\r\n";
    }
    rows += "</table>\r\n<div class=\"pager\">共&nbsp;" + std::to_string(page->comments.size()) +
            "&nbsp;行</div>";
    return head("课程评论") + rows + tail;
}

// The field names are what saveGoodthing.action receives. It stores only hswtitle, so the text in
// info_content does not show up in the state.
std::string reflection_form() {
    // The portal's form sits low and to the right on its page; the window shows that area.
    return head("发表思悟") +
           "<div style=\"position:absolute; left:200px; top:800px; width:600px;\">\r\n"
           "<form id=\"goodthing\" method=\"post\" "
           "action=\"/student/course!saveGoodthing.action\">\r\n"
           "<p>标题：<input type=\"text\" name=\"hswtitle\" id=\"hswtitle\" title=\"标题\" "
           "style=\"width:400px\"/></p>\r\n"
           "<p><textarea name=\"info_content\" id=\"info_content\" rows=\"12\" "
           "cols=\"60\"></textarea></p>\r\n"
           "<p><input type=\"submit\" value=\"提交\"/></p>\r\n</form>\r\n</div>" +
           tail;
}

}  // namespace velmora::sim::pages
