/*
 * Fetches a course's comment page and cuts the comments out of it by fixed pieces of its markup.
 * The fetch hands the page body to the parser, which fills in the source's title and count and
 * returns the trimmed items in page order. Cleaning an item for the form is a separate step that
 * the caller makes, so the pool keeps the blanks inside each comment.
 */
#include "portal/comments.h"

#include <chrono>

#include "base/blanks.h"
#include "base/pause.h"
#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora {
namespace {

bool is_trim_blank(std::string_view text, size_t at, size_t& width) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        width = 1;
        return true;
    }
    if (text.substr(at, 2) == "　") {
        width = 2;
        return true;
    }
    return false;
}

// Blanks at both ends, line breaks and tabs included.
std::string trimmed(std::string_view text) {
    // `first` starts past the end and `end` at 0, so text of blanks alone leaves first >= end and
    // gives an empty string. For " a b " the loop ends with first 1 and end 4, which keeps "a b".
    size_t first = text.size();
    size_t end = 0;
    for (size_t i = 0; i < text.size();) {
        size_t width = 0;
        if (is_trim_blank(text, i, width)) {
            i += width;
            continue;
        }
        // A two-byte character is stepped over whole. Otherwise its second byte and the next
        // character's first could together look like a full-width space.
        width = (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) ? 2 : 1;
        first = std::min(first, i);
        end = i + width;
        i += width;
    }
    return first >= end ? std::string{} : std::string(text.substr(first, end - first));
}

}  // namespace

ReflectionPool parse_comment_page(std::string_view page, ReflectionSource& source) {
    source.course_title =
        text_between(page, "<div class=\"title\" style=\"height:40px;\"><h4>", "课程评论");
    source.comment_count = text_between(page, "共&nbsp;", "&nbsp;行");
    ReflectionPool pool;
    for (const auto& item : texts_between_all(
             page, "text-align:justify;word-wrap: break-word; word-break: break-all; \">",
             "</td>")) {
        pool.push_back(trimmed(item));
    }
    return pool;
}

ReflectionPool gather_reflection_pool(const PortalConnection& portal, int course_id,
                                      ReflectionSource& source) {
    // The portal's own link has no scheme; fetch_page takes it as http.
    const std::string address =
        portal.hosts().portal_host +
        "/student/course_comment!list.action?sly=shouye&courseComment.course_id=" +
        std::to_string(course_id);
    ReflectionPool pool;
    // Each comment is followed by a wait of 1 ms, so a page of 200 takes at least about 200 ms.
    for (auto& item : parse_comment_page(portal.get_body(address), source)) {
        pool.push_back(std::move(item));
        pump_wait(std::chrono::microseconds(1000));
    }
    return pool;
}

std::string cleaned_reflection(std::string_view item) {
    std::string out = remove_blanks(item);
    std::erase(out, '\t');
    return out;
}

}  // namespace velmora
