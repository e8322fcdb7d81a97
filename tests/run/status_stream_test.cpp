// The status stream read back gives the state it was written from.

#include "run/status_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app/console_view.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

// Sends study states through the JSON status lines and back and compares the result field by
// field. The first test goes through ConsoleView, as the program does, and gathers its output in
// memory. The later ones call write_status_line and read_status_line directly, which gives control
// over the time and over single notices. Lines of schema 1 and lines that are no status at all are
// covered too, because the reader must cope with both.
TEST(StatusStream, ReadsBackTheStateTheConsoleWrote) {
    char* buffer = nullptr;
    size_t size = 0;
    // The stream fills memory that it allocates itself. The pointer and the size are dependable
    // only after a flush or close, and the memory has to be freed by the test.
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    StudyState written;
    {
        // The view lives in a block of its own, so it is gone before the stream it writes to is
        // closed.
        ConsoleView view(out, false, ConsoleView::Output::json);
        view.set_account("demo");
        written.phase = StudyPhase::studying;
        written.account = "demo";
        written.queue = {"新时代党的建设总要求", "基层治理"};
        PlayingCourse course;
        course.title = "新时代党的建设总要求";
        course.id = "1001";
        course.length_minutes = 30;
        course.portal_minutes = 14;
        // 14.75 has an exact binary form, so it survives the way through decimal text.
        course.clock_minutes = 14.75f;
        course.ticked = true;
        written.course = course;
        written.hours.today = 2;
        // 13 required and 4.5 elective hours give the total of 17.5 checked after reading. The
        // total itself is not stored.
        written.hours.required = 13;
        written.hours.elective = 4.5;
        written.hours.at_login = 16.5;
        written.hours.reflection_score = 2;
        written.notice = {.kind = NoticeKind::set_aside, .title = "基层治理"};
        // The notice and the trouble are set to different facts, so a reader that mixed them up
        // would be caught.
        written.trouble = {.kind = NoticeKind::retrying,
                           .step = PortalStep::course_list,
                           .outcome = ReadOutcome::not_the_page,
                           .amount = 30};
        view.state_changed(written);
        view.finish(0, "nothing_left");
    }
    // Closing completes the buffer and its size, so it must come before they are read. The string
    // made below is a copy, so the buffer can then be freed.
    std::fclose(out);
    std::istringstream lines(std::string(buffer, size));
    std::free(buffer);
    std::vector<StreamStatus> read;
    for (std::string line; std::getline(lines, line);) {
        // A line that is no status gives an empty optional and is skipped.
        if (auto status = read_status_line(line)) {
            read.push_back(*status);
        }
    }
    // One line for the state and one for the end.
    ASSERT_EQ(read.size(), 2u);
    const StudyState& back = read[0].study;
    EXPECT_EQ(read[0].state, "studying");
    EXPECT_EQ(back.phase, StudyPhase::studying);
    EXPECT_EQ(back.account, "demo");
    ASSERT_TRUE(back.course);
    EXPECT_EQ(back.course->title, written.course->title);
    EXPECT_EQ(back.course->id, "1001");
    EXPECT_EQ(back.course->length_minutes, 30);
    EXPECT_EQ(back.course->portal_minutes, 14);
    EXPECT_FLOAT_EQ(back.course->clock_minutes, 14.75f);
    EXPECT_DOUBLE_EQ(back.course->percent(), written.course->percent());
    EXPECT_EQ(back.hours.today, 2);
    EXPECT_EQ(back.hours.total(), 17.5);
    EXPECT_EQ(back.hours.at_login, 16.5);
    // The exit code is missing while the study runs. The last line carries 0, so a missing code
    // and a code of 0 must stay distinct.
    EXPECT_FALSE(read[0].exit_code);
    // The engine's last notice is the stream's message, in words and as facts.
    EXPECT_EQ(read[0].message, gbk_to_utf8("课程无法打开，暂时跳过：基层治理"));
    EXPECT_EQ(back.notice, written.notice);
    EXPECT_EQ(back.trouble, written.trouble);
    EXPECT_EQ(read[1].exit_code, 0);
    EXPECT_EQ(read[1].exit_reason, "nothing_left");
    EXPECT_EQ(read[1].state, "ended");
}

// The codec itself: what one side writes the other reads, rest, record figures and queue too,
// and a status that differs only in time writes the same line to compare.
TEST(StatusStream, WriterAndReaderAgree) {
    StreamStatus status;
    status.account = "zhang3";
    status.study.phase = StudyPhase::resting;
    // 500000 full hours have no fraction of a second, so the time can be compared exactly after it
    // has been written as text.
    status.study.rest = StudyRest{RestReason::left_for_today,
                                  std::chrono::system_clock::time_point(std::chrono::hours(500000)),
                                  "明天08:03"};
    status.study.ledger_today = LedgerFigures{.studied_minutes = 95.5, .courses_finished = 3,
                                              .revoked = 1};
    // The size is set without any queue titles, so it has to travel as a figure of its own.
    status.queue_size = 4;
    status.message = "resting";
    const auto back = read_status_line(write_status_line(status, std::chrono::system_clock::now()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->state, "resting");
    EXPECT_EQ(back->account, status.account);
    ASSERT_TRUE(back->study.rest);
    EXPECT_EQ(back->study.rest->reason, RestReason::left_for_today);
    EXPECT_EQ(back->study.rest->until, status.study.rest->until);
    EXPECT_EQ(back->study.rest->until_text, status.study.rest->until_text);
    ASSERT_TRUE(back->study.ledger_today);
    EXPECT_EQ(back->study.ledger_today->studied_minutes, 95.5);
    EXPECT_EQ(back->study.ledger_today->courses_finished, 3);
    EXPECT_EQ(back->study.ledger_today->revoked, 1);
    EXPECT_EQ(back->queue_size, 4u);
    EXPECT_EQ(back->message, status.message);
    EXPECT_EQ(write_status_line(status, std::nullopt).find("\"time\""), std::string::npos)
        << "a line to compare carries no time";
}

// Every fact of a notice comes back as it was written; a schema-1 line's rest is a rest notice.
TEST(StatusStream, NoticesComeBackFactByFact) {
    // The notices fill different facts between them: step and outcome, course kind, rule, rest, a
    // list of titles, a day, a figure. A fact that the writer or the reader forgets makes one
    // comparison fail.
    const StudyNotice notices[] = {
        {.kind = NoticeKind::gave_up, .step = PortalStep::todays_hours,
         .outcome = ReadOutcome::unreachable, .amount = 30},
        {.kind = NoticeKind::list_unconfirmed, .course_kind = CourseKind::elective, .amount = 4},
        {.kind = NoticeKind::stop_rule_reached, .rule = StopRule::since_login},
        {.kind = NoticeKind::resting, .rest = RestReason::left_for_today, .figure = "明天08:03"},
        {.kind = NoticeKind::only_set_aside_left, .titles = {"甲", "乙"}},
        {.kind = NoticeKind::credit_not_counted, .title = "甲", .day = "2026-03-05",
         .by_the_clock = true},
        {.kind = NoticeKind::total_target, .figure = "50.5"},
    };
    for (const StudyNotice& notice : notices) {
        SCOPED_TRACE(notice_code(notice.kind));
        StreamStatus status;
        status.study.notice = notice;
        const auto back = read_status_line(write_status_line(status, std::nullopt));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->study.notice, notice);
        // A plain notice must not come back as a trouble, which would look like a fault still
        // going on.
        EXPECT_FALSE(back->study.trouble);
    }
    // Both times mean the same moment: 00:17 UTC is 08:17 at +08:00. The line has no notice field,
    // so the reader must build the notice from the rest and its reason.
    const auto old = read_status_line(
        R"({"schema": 1, "state": "resting", "rest": {"reason": "daily_hours",
            "until": "2026-12-14T00:17:00Z", "until_text": "08:17"}})");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->study.notice.kind, NoticeKind::resting);
    EXPECT_EQ(old->study.notice.rest, RestReason::daily_hours);
}

TEST(StatusStream, OtherLinesAreNotStatus) {
    // An empty line, a log message, a schema the reader does not know, JSON cut off in the middle,
    // and valid JSON that is not an object. The reader answers with nothing and does not throw, so
    // it can be given any line of output.
    for (const char* line : {"", "velmora warning: x", "{\"schema\": 3}", "{\"schema\": 1",
                             "[1, 2]"}) {
        EXPECT_FALSE(read_status_line(line)) << line;
    }
    // A line of schema 1 without the later fields still reads.
    const auto old = read_status_line(
        R"({"schema": 1, "state": "waiting_for_portal", "course": null,
            "hours": {"required": 8, "elective": 4, "total": 12}})");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->study.phase, StudyPhase::waiting_for_portal);
    // 8 required and 4 elective hours add up to the 12 that the line also states.
    EXPECT_EQ(old->study.hours.total(), 12);
    // A field the old line lacks stays unset instead of becoming 0, which would read as a real
    // figure.
    EXPECT_FALSE(old->study.hours.at_login);
}

}  // namespace
}  // namespace velmora
