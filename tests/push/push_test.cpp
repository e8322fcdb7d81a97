// Push notices against receivers on loopback: the exact request of each service, a target
// that fails and recovers, one that hangs, and mail through a small SMTP server. Compiled in
// UTF-8, as the notices are.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "push/push_listener.h"
#include "push/push_sender.h"
#include "settings/app_settings.h"
#include "support/raw_http_server.h"
#include "support/temp_dir.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// Sends notices to small servers on loopback and compares what arrives with what each service
// expects. The sample notice has a fixed time and a text with quotes, an ampersand, a percent sign
// and Chinese, so JSON, form and header encoding each have something to escape. PushSender is used
// in two ways: send_now returns a result for each target, while send and the listener queue
// notices that flush or the destructor settles. The receivers are declared before the senders, so
// a sender is gone before its server. The last tests write velmora.ini and load it back.
PushNotice sample_notice(PushEvent event = PushEvent::target_reached) {
    PushNotice n;
    n.event = event;
    n.time = std::chrono::system_clock::from_time_t(1765700000);  // 2025-12-14T08:13:20Z
    n.account = masked_account("zhangsan");
    n.text = "今天获得学时：5，已经够要求 \"引号\" & 100%";
    n.hours_today = 5;
    n.hours_total = 17.5;
    n.course = "党史学习";
    return n;
}

// Gives the decoded value of one field of a form body, or an empty string if the field is missing.
// The key is searched as plain text, so no earlier field name may end with the same letters.
std::string form_value(const std::string& form, const std::string& key) {
    const size_t at = form.find(key + "=");
    if (at == std::string::npos) {
        return {};
    }
    const size_t end = form.find('&', at);
    // The length is what lies between the "=" and the next "&". In "title=a%26b&desp=c" the title
    // starts at 0 and ends at 11, so 11 - 0 - 5 - 1 = 5 characters, "a%26b", are decoded to "a&b".
    // The last field has no "&" after it, and npos then takes the rest.
    return url_decode(form.substr(at + key.size() + 1,
                                  end == std::string::npos ? end : end - at - key.size() - 1),
                      false);
}

// "=?UTF-8?B?…?=" back to its text.
std::string decoded_word(const std::string& header) {
    const std::string head = "=?UTF-8?B?";
    // A header without both marks is returned as it is, so a plain ASCII header can be compared in
    // the same way.
    if (!header.starts_with(head) || !header.ends_with("?=")) {
        return header;
    }
    // The 10 characters of the head and the 2 of "?=" are cut off. "=?UTF-8?B?YWJj?=" has 16
    // characters, so 4 remain, "YWJj", which decode to "abc".
    return base64_decode(header.substr(head.size(), header.size() - head.size() - 2), false);
}

TEST(PushRequests, EachServiceGetsItsDocumentedRequest) {
    // The handler answers by path, since the two services with a JSON reply report success in
    // different ways: code 0 for one, code 200 for the other.
    RawHttpServer receiver([](const RecordedRequest& r) {
        if (r.path().starts_with("/sc/")) {
            return http_reply("HTTP/1.1 200 OK", "Content-Type: application/json",
                              R"({"code":0,"message":"","data":{}})");
        }
        if (r.path() == "/pp/send") {
            return http_reply("HTTP/1.1 200 OK", "Content-Type: application/json",
                              R"({"code":200,"msg":"请求成功","data":"x"})");
        }
        // The webhook, ntfy and Bark requests end up here. For these a plain "ok" with status 200
        // must count as delivered.
        return http_reply("HTTP/1.1 200 OK", "Content-Type: text/plain", "ok");
    });
    const std::string base = receiver.base_url();
    PushSettings settings;
    settings.webhook = base + "/hook";
    settings.ntfy = base + "/velmora-topic";
    settings.bark = base + "/DeViCeKeY";
    // The key is given bare and the address apart from it. The sender joins them and adds ".send",
    // which the path check further down confirms.
    settings.serverchan = "SCT123abc";
    settings.serverchan_url = base + "/sc/";
    settings.pushplus = "pptoken42";
    settings.pushplus_url = base + "/pp/send";
    PushSender sender(settings);
    const auto results = sender.send_now(sample_notice());
    ASSERT_EQ(results.size(), 5u);
    for (const auto& r : results) {
        EXPECT_TRUE(r.ok) << r.kind << ": " << r.detail;
        EXPECT_EQ(r.detail, "HTTP 200") << r.kind;
    }
    const auto requests = receiver.requests();
    // The requests are taken by position below, so these checks also fix the order in which
    // send_now serves the targets. A target added to the sender in front of another shifts the
    // indexes.
    ASSERT_EQ(requests.size(), 5u);
    // The account is already masked in the notice, so the sender adds it to the title unchanged.
    const std::string title = "Velmora学习助手 · zhang***";
    for (const auto& r : requests) {
        EXPECT_TRUE(r.request_line.starts_with("POST ")) << r.request_line;
    }

    const auto& hook = requests[0];
    EXPECT_EQ(hook.path(), "/hook");
    EXPECT_EQ(hook.header("Content-Type"), "application/json; charset=utf-8");
    const auto json = nlohmann::json::parse(hook.body);
    // Parsed values are compared, so key order and spacing do not matter, but a missing or extra
    // key fails. Numbers compare by value: 5 and 5.0 are equal.
    EXPECT_EQ(json, nlohmann::json::parse(R"({"schema":1,"event":"target_reached",
        "time":"2025-12-14T08:13:20Z","account":"zhang***",
        "text":"今天获得学时：5，已经够要求 \"引号\" & 100%",
        "hours":{"today":5,"total":17.5},"course":"党史学习"})"));

    const auto& ntfy = requests[1];
    EXPECT_EQ(ntfy.path(), "/velmora-topic");
    EXPECT_EQ(ntfy.body, sample_notice().text);
    // The title holds Chinese, which a header cannot carry plainly, so it arrives as an encoded
    // word and is decoded first. The body needs no such wrapping and is compared as it is.
    EXPECT_EQ(decoded_word(ntfy.header("Title")), title);
    // Priority and tag are those of the target_reached event, the default of sample_notice.
    EXPECT_EQ(ntfy.header("Priority"), "4");
    EXPECT_EQ(ntfy.header("Tags"), "tada");

    const auto& bark = requests[2];
    EXPECT_EQ(bark.path(), "/DeViCeKeY");
    EXPECT_EQ(bark.header("Content-Type"), "application/json; charset=utf-8");
    const auto bark_json = nlohmann::json::parse(bark.body);
    EXPECT_EQ(bark_json["title"], title);
    EXPECT_EQ(bark_json["body"], sample_notice().text);
    EXPECT_EQ(bark_json["group"], "Velmora");

    const auto& sc = requests[3];
    EXPECT_EQ(sc.path(), "/sc/SCT123abc.send");
    EXPECT_EQ(sc.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(form_value(sc.body, "title"), title);
    // The text contains "&" and "%". If the sender left them unescaped, the value would be cut at
    // the "&" or decoded wrongly.
    EXPECT_EQ(form_value(sc.body, "desp"), sample_notice().text);

    const auto& pp = requests[4];
    EXPECT_EQ(pp.path(), "/pp/send");
    const auto pp_json = nlohmann::json::parse(pp.body);
    // This token travels in the body, while the Bark and ServerChan keys are part of the path.
    EXPECT_EQ(pp_json["token"], "pptoken42");
    EXPECT_EQ(pp_json["title"], title);
    EXPECT_EQ(pp_json["content"], sample_notice().text);
    EXPECT_EQ(pp_json["template"], "txt");
}

// A refusal that comes with status 200 (a wrong key) is a failure, and its reply never
// shows the key.
TEST(PushRequests, ARefusalIsAFailureAndSecretsStayOut) {
    // The reply repeats the request's path, and with it the key. A result that quoted the reply
    // word for word would therefore leak it, which is what the last check looks for.
    RawHttpServer receiver([](const RecordedRequest& r) {
        return http_reply("HTTP/1.1 200 OK", "Content-Type: application/json",
                          R"({"code":40001,"message":"bad key )" + r.path() + R"("})");
    });
    PushSettings settings;
    settings.serverchan = "SCTsecret999";
    settings.serverchan_url = receiver.base_url();
    PushSender sender(settings);
    const auto results = sender.send_now(sample_notice());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    // The status stays in the detail, so the user can see that the service was reached and that
    // the refusal lies in its reply.
    EXPECT_NE(results[0].detail.find("HTTP 200"), std::string::npos) << results[0].detail;
    EXPECT_EQ(results[0].detail.find("SCTsecret999"), std::string::npos) << results[0].detail;
}

TEST(PushNotices, AccountsAreMaskedUnlessAskedAndEventsChosen) {
    // The four cases fit one rule: the last three characters are dropped, but at least one is
    // kept. "zhangsan" keeps 8 - 3 = 5, "demo" keeps 1, and "a" keeps its one letter. The Chinese
    // name shows that characters are counted, not bytes: 5 characters keep 2, though they take 15
    // bytes in UTF-8.
    for (const auto& [account, masked] : {std::pair<const char*, const char*>{"zhangsan", "zhang***"},
                                          {"demo", "d***"},
                                          {"张三丰同学", "张三***"},
                                          {"a", "a***"}}) {
        EXPECT_EQ(masked_account(account), masked) << account;
    }
    const std::set<PushEvent> defaults = default_push_events();
    EXPECT_FALSE(defaults.count(PushEvent::course_finished));
    EXPECT_TRUE(defaults.count(PushEvent::run_ended));
    // Together with the check on course_finished, this shows that it is the one event left out by
    // default. A new event is therefore expected among the defaults.
    EXPECT_EQ(defaults.size(), all_push_events().size() - 1);

    // The listener: the engine's words and figures, the account as the settings say.
    RawHttpServer receiver(
        [](const RecordedRequest&) { return http_reply("HTTP/1.1 200 OK", "", "ok"); });
    PushSettings settings;
    settings.webhook = receiver.base_url() + "/hook";
    PushSender sender(settings);
    PushListener listener(sender, "zhangsan");
    StudyState state;
    state.hours.today = 2;
    state.hours.required = 10;
    state.hours.elective = 3;
    // The state goes first because the later event carries no hours. The listener has to remember
    // them from here: 10 required and 3 elective make the total of 13 checked at the end.
    listener.state_changed(state);
    // not chosen
    listener.happened(StudyEvent::course_finished,
                      {.kind = NoticeKind::course_finished, .title = utf8_to_gbk("甲")});
    // The engine's event portal_error is sent under the name portal_trouble, and the step and
    // outcome given here become the words in brackets of the text.
    listener.happened(StudyEvent::portal_error, {.kind = NoticeKind::outage,
                                                 .step = PortalStep::course_list,
                                                 .outcome = ReadOutcome::failed});
    // Events are queued, so the test must wait for the queue to empty before it looks at the
    // receiver. A flush that reaches its limit returns false and ends the test here.
    ASSERT_TRUE(sender.flush(5s));
    const auto requests = receiver.requests();
    // One request, not two: an event that was not chosen is dropped, not kept for later.
    ASSERT_EQ(requests.size(), 1u);
    const auto json = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(json["event"], "portal_trouble");
    EXPECT_EQ(json["text"], "门户网站出错（课程列表读取失败），学习助手会继续重试");
    EXPECT_EQ(json["account"], "zhang***");
    EXPECT_EQ(json["hours"]["total"], 13);
}

// The audit's two verdicts go out each under its own event, and each has its own switch.
TEST(PushNotices, EachAuditVerdictHasItsOwnEventAndSwitch) {
    // One choice of events and what should then arrive at the webhook.
    struct Case {
        const char* what;
        std::set<PushEvent> events;
        std::vector<std::string> sent;  // the webhook's events, in order
    };
    // Both lists start from the defaults, which hold both verdicts, and are named after the
    // verdict that stays when the other is erased.
    std::set<PushEvent> revoked_only = default_push_events();
    revoked_only.erase(PushEvent::credit_not_counted);
    std::set<PushEvent> not_counted_only = default_push_events();
    not_counted_only.erase(PushEvent::credit_revoked);
    const Case cases[] = {
        {"by default", default_push_events(), {"credit_revoked", "credit_not_counted"}},
        {"credit_not_counted off", revoked_only, {"credit_revoked"}},
        {"credit_revoked off", not_counted_only, {"credit_not_counted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A receiver of its own for every case, so the recorded requests cannot mix with those of
        // the case before.
        RawHttpServer receiver(
            [](const RecordedRequest&) { return http_reply("HTTP/1.1 200 OK", "", "ok"); });
        PushSettings settings;
        settings.webhook = receiver.base_url() + "/hook";
        settings.events = c.events;
        PushSender sender(settings);
        PushListener listener(sender, "zhangsan");
        // The engine hands over course titles in GBK, so the test does too. The JSON that arrives
        // is UTF-8.
        listener.happened(StudyEvent::credit_revoked, {.kind = NoticeKind::credit_revoked,
                                                       .title = utf8_to_gbk("甲"),
                                                       .day = "2026-01-05"});
        listener.happened(StudyEvent::credit_not_counted, {.kind = NoticeKind::credit_not_counted,
                                                           .title = utf8_to_gbk("乙"),
                                                           .day = "2026-01-05",
                                                           .by_the_clock = true});
        ASSERT_TRUE(sender.flush(5s));
        std::vector<std::string> sent;
        for (const auto& r : receiver.requests()) {
            const auto json = nlohmann::json::parse(r.body);
            const std::string event = json["event"];
            const std::string text = json["text"];
            sent.push_back(event);
            const char* words = event == "credit_revoked" ? "学时被撤销" : "学时未计入";
            EXPECT_TRUE(text.starts_with(words)) << text;
        }
        // Comparing the whole list checks the number and the order as well: the notices must
        // arrive in the order in which they happened.
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(PushSender, AFailingTargetIsTriedAgainAndDeliveredOnce) {
    // The server's thread raises the counter while the test's thread polls it, hence the atomic.
    std::atomic<int> calls{0};
    RawHttpServer receiver([&](const RecordedRequest&) {
        // The first request is refused with 503 and any later one accepted, so a needless third
        // one would show in the count.
        return ++calls == 1 ? http_reply("HTTP/1.1 503 Service Unavailable", "", "busy")
                            : http_reply("HTTP/1.1 200 OK", "", "ok");
    });
    PushSettings settings;
    settings.webhook = receiver.base_url() + "/hook";
    std::vector<std::string> warnings;
    std::mutex log_mutex;
    // The sink is set before the sender exists, so no warning is missed. It takes a lock because
    // messages may come from another thread than the test's.
    set_log_sink([&](LogLevel level, std::string_view text) {
        std::lock_guard lock(log_mutex);
        if (level == LogLevel::warning) {
            warnings.emplace_back(text);
        }
    });
    {
        // A single short delay replaces the default ones, so the second try comes after 200 ms.
        PushSender sender(settings, {.retry_delays = {200ms}});
        sender.send(sample_notice());
        // Waits at most 100 times 50 ms, that is 5 seconds, and stops as soon as the second
        // request has come in.
        for (int i = 0; i < 100 && calls < 2; ++i) {
            std::this_thread::sleep_for(50ms);
        }
    }
    // The sink refers to local variables, so it is removed before they go. The sender has already
    // ended with the block above, so its last messages still reached the sink.
    set_log_sink(nullptr);
    EXPECT_EQ(calls, 2) << "tried again once, then delivered";
    std::lock_guard lock(log_mutex);
    ASSERT_EQ(warnings.size(), 1u) << "logged once for the outage";
    EXPECT_NE(warnings[0].find("HTTP 503"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find("/hook"), std::string::npos) << "the address's path is a secret";
}

// A target that never answers holds neither the study (send returns at once) nor the end
// (the flush gives up at its limit and the transfer is cut).
TEST(PushSender, AHangingTargetHoldsNothing) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    RawHttpServer receiver([&](const RecordedRequest&) {
        std::unique_lock lock(mutex);
        // Holds the reply back until the test sets the flag. The 60 seconds are a backstop, so the
        // server's thread ends even if the flag were not set.
        released.wait_for(lock, 60s, [&] { return release; });
        return http_reply("HTTP/1.1 200 OK", "", "late");
    });
    PushSettings settings;
    settings.webhook = receiver.base_url() + "/hook";
    // Held by a pointer so that the test can choose when the destructor runs and measure how long
    // it takes.
    auto sender = std::make_unique<PushSender>(settings);
    sender->exit_flush = 500ms;
    const auto before = std::chrono::steady_clock::now();
    sender->send(sample_notice());
    // The first notice gets no answer meanwhile, so this one shows that a stuck transfer does not
    // make the next send wait.
    sender->send(sample_notice(PushEvent::run_ended));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "sending never waits";
    sender.reset();  // flushes for half a second, then cuts the transfer
    // The limit is loose for slow machines but far below the 60 seconds of the handler. Passing it
    // means the transfer was cut and not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    {
        // The flag is changed under the mutex, so the handler cannot miss it between its test and
        // its wait. Without the release the receiver's thread would stay in the handler until the
        // backstop ran out.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
}

// A small SMTP server: takes one mail and keeps the envelope and the message.
class SmtpReceiver {
public:
    // Port 0, left by the zeroed address, lets the system pick a free port, and getsockname tells
    // which one it was. The socket already listens when the thread starts, so a client can connect
    // as soon as the object exists.
    SmtpReceiver() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(fd_, 1);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the listening socket down wakes an accept that no client has answered, so the join
    // can return. Once a client is connected, the thread runs until that client closes its end.
    // The sender must therefore go first, as it does when declared after this object.
    ~SmtpReceiver() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    // Returns a copy made under the lock, because the server's thread may still be appending.
    std::string transcript() {
        std::lock_guard lock(mutex_);
        return transcript_;
    }
    std::string message() {
        std::lock_guard lock(mutex_);
        return message_;
    }

private:
    // Serves one client as a small state machine: bytes are gathered into lines, and a line is
    // either a command to answer or, between DATA and the lone dot, part of the mail to keep.
    void serve() {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        // The odd (void)! quiets the warning about the unused result of write. A failed write
        // shows up later, when the read loop ends.
        auto say = [&](const std::string& line) { (void)!::write(client, line.data(), line.size()); };
        say("220 test ESMTP\r\n");
        std::string buffer;
        bool in_data = false;
        char chunk[4096];
        // Ends when the client closes the connection (0) or on an error (negative).
        for (ssize_t n; (n = ::read(client, chunk, sizeof chunk)) > 0;) {
            buffer.append(chunk, static_cast<size_t>(n));
            // One read may bring half a line or several. From "RCPT TO:<a>\r\nDA" one line is
            // taken, and "DA" waits in the buffer for the next read.
            for (size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
                const std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                std::lock_guard lock(mutex_);
                if (in_data) {
                    // A line with a lone dot ends the mail. It gets the one reply of the data
                    // phase, and the next line is a command again.
                    if (line == ".") {
                        in_data = false;
                        say("250 OK queued\r\n");
                    } else {
                        // The line ends are put back, since the test finds the headers' end by the
                        // empty line after them.
                        message_ += line + "\r\n";
                    }
                    continue;
                }
                transcript_ += line + "\n";
                if (line.starts_with("EHLO")) {
                    // In a reply of several lines "250-" announces more and "250 " marks the last.
                    // No login or encryption is offered, so the client goes straight on to the
                    // envelope.
                    say("250-test\r\n250 SIZE 1000000\r\n");
                } else if (line == "DATA") {
                    in_data = true;
                    say("354 go on\r\n");
                } else if (line == "QUIT") {
                    say("221 bye\r\n");
                } else {
                    // MAIL FROM and RCPT TO get here. Any address is accepted.
                    say("250 OK\r\n");
                }
            }
        }
        ::close(client);
    }

    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string transcript_, message_;
    std::thread thread_;
};

TEST(PushMail, AMailWithAUtf8SubjectReachesEveryAddress) {
    SmtpReceiver server;
    PushSettings settings;
    settings.smtp = "smtp://127.0.0.1:" + std::to_string(server.port());
    settings.mail_from = "velmora@example.test";
    settings.mail_to = "one@example.test, two@example.test";
    PushSender sender(settings);
    const auto results = sender.send_now(sample_notice());
    // Two addresses still make one mail and one result. They show up as two RCPT TO lines in the
    // envelope.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok) << results[0].detail;
    EXPECT_EQ(results[0].detail, "SMTP 250");
    // send_now has returned, and its "SMTP 250" is the server's answer, so the envelope and the
    // message are complete by now.
    const std::string transcript = server.transcript();
    EXPECT_NE(transcript.find("MAIL FROM:<velmora@example.test>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("RCPT TO:<one@example.test>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("RCPT TO:<two@example.test>"), std::string::npos) << transcript;
    const std::string message = server.message();
    const size_t subject = message.find("Subject: ");
    ASSERT_NE(subject, std::string::npos) << message;
    // "Subject: " is 9 characters long, and the value runs to the next line break. The subject
    // must therefore come on one line, as a folded one would be cut here.
    const std::string word = message.substr(subject + 9, message.find("\r\n", subject) - subject - 9);
    // The mail's subject carries the notice's text after the title, unlike the titles sent to the
    // other services.
    EXPECT_EQ(decoded_word(word), "Velmora学习助手 · zhang***：" + sample_notice().text);
    EXPECT_NE(message.find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);
    const size_t body = message.find("\r\n\r\n");
    // The body starts 4 characters on, after the two line breaks that end the headers. Its base64
    // may be split over lines, so the breaks are removed before decoding.
    std::string encoded = message.substr(body + 4);
    std::erase(encoded, '\r');
    std::erase(encoded, '\n');
    // Just the beginning is compared, so the mail may say more below the notice's text.
    EXPECT_TRUE(base64_decode(encoded, false).starts_with(sample_notice().text + "\n"));
}

// velmora.ini's [push]: read with the rest, written back 0600 with the other lines kept.
TEST(PushSettingsFile, ReadWrittenAndKeptPrivate) {
    TempDir dir;
    dir.write("velmora.ini", "[portal]\ntime_zone = +08:00\n[push]\nntfy = https://ntfy.sh/abc\n"
                             "events = all\nshow_account = full\n");
    AppSettings read = load_app_settings(dir.path);
    EXPECT_EQ(read.push.ntfy, "https://ntfy.sh/abc");
    EXPECT_EQ(read.push.events.size(), all_push_events().size());
    EXPECT_TRUE(read.push.full_account);
    // Each text breaks one setting: an event name that does not exist, a mail server without a
    // scheme, a webhook that is not a web address, and a value other than the known words. Loading
    // must throw instead of falling back to a default.
    for (const char* bad : {"[push]\nevents = course_finished lunch\n", "[push]\nsmtp = mail.example\n",
                            "[push]\nwebhook = ftp://x\n", "[push]\nshow_account = half\n"}) {
        dir.write("velmora.ini", bad);
        EXPECT_THROW(load_app_settings(dir.path), SettingsError) << bad;
    }
    dir.write("velmora.ini", "[portal]\ntime_zone = +08:00\n");
    // The file starts out readable by others, so the check after saving shows that the rights of
    // an existing file are narrowed too. It holds keys and a password from then on.
    std::filesystem::permissions(dir.path / "velmora.ini", std::filesystem::perms(0644));
    PushSettings push;
    push.pushplus = "tok";
    push.smtp = "smtps://mail.example.test:465";
    // The password contains ";" and "=", which have a meaning of their own in ini files, and must
    // still come back unchanged.
    push.smtp_password = "p;w=1";
    push.events = {PushEvent::login_refused, PushEvent::nothing_left};
    ASSERT_TRUE(save_push_settings(dir.path, push));
    EXPECT_EQ(std::filesystem::status(dir.path / "velmora.ini").permissions(),
              std::filesystem::perms(0600));
    read = load_app_settings(dir.path);
    // The time zone was not part of what was saved. Reading +08:00 as 480 minutes shows that the
    // [portal] lines outlived the rewrite.
    EXPECT_EQ(read.portal_utc_offset, std::chrono::minutes(8 * 60));
    EXPECT_EQ(read.push.pushplus, "tok");
    EXPECT_EQ(read.push.smtp, "smtps://mail.example.test:465");
    EXPECT_EQ(read.push.smtp_password, "p;w=1");
    EXPECT_EQ(read.push.events, push.events);
}

// [push] events as written by hand or by an earlier version: a list that names
// credit_revoked alone (as every list did before credit_not_counted had a name) keeps both
// verdicts; either can be left out; what the dialog writes reads back the same.
TEST(PushSettingsFile, EventListsOldAndNew) {
    using E = PushEvent;
    // Built from the program's own table, so a new event joins the cases with "all" by itself.
    std::set<PushEvent> every;
    for (const auto& [event, name] : all_push_events()) {
        every.insert(event);
    }
    // Takes the set by value, so the caller's set stays whole.
    const auto without = [](std::set<PushEvent> events, PushEvent out) {
        events.erase(out);
        return events;
    };
    // The text after "events =" and the set it must give. An empty text means no events, not the
    // defaults, and names may be parted by spaces or commas. The widening goes one way:
    // credit_revoked brings in credit_not_counted unless that is taken out with "-", while
    // credit_not_counted stands for itself alone.
    const std::pair<const char*, std::set<PushEvent>> lists[] = {
        {"", {}},
        {"all", every},
        {"all -course_finished", default_push_events()},
        // The default list as velmora.ini and 推送设置 wrote it before.
        {"target_reached login_refused portal_trouble page_not_understood courses_set_aside "
         "nothing_left powering_off run_ended resting credit_revoked",
         default_push_events()},
        {"credit_revoked", {E::credit_revoked, E::credit_not_counted}},
        {"credit_revoked, -credit_not_counted", {E::credit_revoked}},
        {"credit_not_counted", {E::credit_not_counted}},
        {"all -credit_revoked", without(every, E::credit_revoked)},
    };
    TempDir dir;
    for (const auto& [text, expected] : lists) {
        dir.write("velmora.ini", std::string("[push]\nevents = ") + text + "\n");
        EXPECT_EQ(load_app_settings(dir.path).push.events, expected) << text;
    }
    // An unknown name is refused behind a "-" as well, so a misspelt exclusion does not pass
    // unnoticed.
    dir.write("velmora.ini", "[push]\nevents = credit_revoked -lunch\n");
    EXPECT_THROW(load_app_settings(dir.path), SettingsError);

    // The sets with credit_revoked but without credit_not_counted are the delicate ones. Written
    // as the bare name they would read back as both verdicts, so the writer has to add the
    // exclusion.
    for (const std::set<PushEvent>& events :
         {std::set<PushEvent>{}, default_push_events(),
          without(default_push_events(), E::credit_not_counted), every,
          std::set<PushEvent>{E::credit_revoked}, std::set<PushEvent>{E::credit_not_counted}}) {
        PushSettings push;
        push.events = events;
        // Saved over the file of the round before, so this also shows that an old list is replaced
        // and not added to.
        ASSERT_TRUE(save_push_settings(dir.path, push));
        EXPECT_EQ(load_app_settings(dir.path).push.events, events) << push_events_text(events);
    }
}

}  // namespace
}  // namespace velmora::test
