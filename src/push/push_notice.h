#pragma once
// Push notices: what a run tells the user's phone or mailbox, and the exact request each
// service's documented API takes. Pure functions: the sender (push_sender.h) sends what these
// make. Texts here are UTF-8 (this library is compiled in UTF-8, not the core's GBK).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "push/push_settings.h"

namespace velmora {

struct PushNotice {
    PushEvent event = PushEvent::run_ended;
    std::chrono::system_clock::time_point time;
    std::string account;  // as it may be shown (masked unless set otherwise)
    std::string text;
    std::optional<double> hours_today;
    std::optional<double> hours_total;
    std::string course;  // the playing course's title, or empty

    std::string title() const;  // the program's name and the account, masked after its first letters
};

// "zhangsan" -> "zhang***", "demo" -> "d***": enough to tell accounts apart, not to log in.
std::string masked_account(const std::string& account);

// One request of a target, as it goes out.
struct PushRequest {
    std::string kind;  // "webhook", "ntfy", "bark", "serverchan", "pushplus", "mail"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    // Mail only: the envelope.
    std::string mail_from;
    std::vector<std::string> mail_to;
    std::string user, password;
};

// Each configured target's request for the notice.
std::vector<PushRequest> push_requests(const PushSettings& settings, const PushNotice& notice);

// The webhook's body: {"schema":1,"event":…,"time":…,"account":…,"text":…,
// "hours":{"today":…,"total":…},"course":…}.
std::string webhook_body(const PushNotice& notice);
// "=?UTF-8?B?…?=" for a header that carries UTF-8 (plain ASCII stays as it is).
std::string encoded_word(const std::string& text);
// The whole mail (headers and a Base64 body), CR LF lines.
std::string mail_message(const PushNotice& notice, const std::string& from,
                         const std::vector<std::string>& to);

// Whether a reply means the notice was taken: a 2xx status, and for the services that answer
// with a code of their own, that code's success.
bool push_accepted(const std::string& kind, long status, const std::string& body);

// The text with every secret replaced by "***" (for logs and messages).
std::string without_secrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace velmora
