#pragma once
// Sends push notices on a thread and a curl handle of its own: never the portal's client or
// cookies, so closing the portal's client at the end cuts no notice off. The queue is
// bounded; a target that fails is tried again after a while and logged once per outage; the
// study never waits for it. flush() sends what is queued before an exit or a power-off,
// within a limit.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "push/push_notice.h"
#include "web/proxy_environment.h"

namespace velmora {

// How one target took a notice: "HTTP 200", "SMTP 250", or why it did not (secrets removed).
struct PushResult {
    std::string kind;
    bool ok = false;
    std::string detail;
};

class PushSender {
public:
    struct Options {
        // Waits before a failed notice is tried again; after the last it is dropped.
        std::vector<std::chrono::milliseconds> retry_delays = {
            std::chrono::seconds(10), std::chrono::seconds(60), std::chrono::minutes(5)};
        size_t max_queued = 100;           // beyond it the oldest notice goes
        std::chrono::seconds timeout{20};  // one request, connection included
    };

    PushSender(PushSettings settings, Options options);
    explicit PushSender(PushSettings settings) : PushSender(std::move(settings), Options{}) {}
    // Sends what is queued for at most `exit_flush`, then stops (a transfer under way ends).
    ~PushSender();
    PushSender(const PushSender&) = delete;
    PushSender& operator=(const PushSender&) = delete;

    PushSettings settings() const;
    // New settings (推送设置 saved during a run): the next notices follow them.
    void set_settings(PushSettings settings);
    // Queues the notice for every target, when its event is one the settings choose.
    void send(const PushNotice& notice);
    // Tries everything queued now, waiting at most `limit`; true when the queue emptied.
    bool flush(std::chrono::milliseconds limit);
    // Sends the notice to every target at once, whatever the events, and says how each went
    // (--test-push).
    std::vector<PushResult> send_now(const PushNotice& notice);

    std::chrono::milliseconds exit_flush{3000};

private:
    struct Item {
        PushRequest request;
        size_t tries = 0;
        std::chrono::steady_clock::time_point due;
        std::vector<std::string> secrets;  // of the settings it was made with
    };
    void run();
    PushResult deliver(const PushRequest& request, const std::vector<std::string>& secrets);
    void note_result(const PushRequest& request, const PushResult& result);

    void start_thread();  // with the first target

    PushSettings settings_;  // under mutex_
    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool stopping_ = false;
    bool flushing_ = false;
    bool busy_ = false;                    // a request is under way
    std::map<std::string, bool> failing_;  // per target: logged once per outage
    void* curl_ = nullptr;                 // the thread's handle
    ProxyEnvironment proxies_ = ProxyEnvironment::read();  // read here, not on the thread
    std::thread thread_;
};

// One test notice to every target of the settings, now (--test-push, 发送测试).
std::vector<PushResult> send_test_notice(const PushSettings& settings);
// A target's result in the user's words: its name, success or failure, the HTTP status.
std::string result_line(const PushResult& result);

}  // namespace velmora
