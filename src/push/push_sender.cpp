/*
 * Delivers push requests from a thread of its own, so that send() only queues them. run() takes
 * the item that is due first, delivers it with the lock released, and queues it again with a delay
 * if it fails. The mutex guards the queue, settings and flags, while busy_ marks the one curl
 * handle as in use during an unlocked delivery. changed_ serves all waiters, so each rechecks its
 * own condition after waking. The destructor flushes, stops and joins the thread before it frees
 * the handle.
 */
#include "push/push_sender.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>

#include "base/log.h"
#include "web/curl_handles.h"

namespace velmora {
namespace {

// What curl's callbacks share with deliver() for one transfer. It lives on that call's stack, so
// the handle must not keep pointers to it afterwards.
struct Transfer {
    std::string reply;
    const std::string* upload = nullptr;  // a mail's message
    size_t sent = 0;
    bool* stopping = nullptr;  // looked at without the lock, atomically
};

size_t keep_reply(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // A reply is only looked at for a code: a little of it is enough.
    if (t->reply.size() < 4096) {
        // Takes just what still fits: with 4000 bytes held, a piece of 500 adds 96.
        t->reply.append(data, std::min(size * count, 4096 - t->reply.size()));
    }
    // The full size is reported even when bytes were dropped, because curl treats a smaller count
    // as a write error and ends the transfer.
    return size * count;
}

size_t give_mail(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // Once all is sent this is 0, which tells curl that the upload is complete.
    const size_t n = std::min(size * count, t->upload->size() - t->sent);
    std::copy_n(t->upload->data() + t->sent, n, buffer);
    t->sent += n;
    return n;
}

int go_on(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<Transfer*>(user);
    // A nonzero result makes curl abort, so the destructor need not wait out a slow server. The
    // load is atomic because the flag is set by another thread while this one holds no lock.
    return std::atomic_ref<bool>(*t->stopping).load() ? 1 : 0;
}

// The host curl contacts, as curl reads the address (a password or path never comes out).
std::string host_of(const std::string& url) {
    CURLU* parts = curl_url();
    char* host = nullptr;
    std::string out = "?";
    if (parts != nullptr && curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        // Copied before curl's own string is freed. If any step above fails, the "?" stays.
        out = host;
        curl_free(host);
    }
    curl_url_cleanup(parts);
    return out;
}

// At most `bytes` of a UTF-8 text, not cutting a character.
std::string utf8_prefix(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    // text[bytes] is the first byte left out; while it is a continuation byte the cut moves back.
    // Two three-byte characters cut at 4 step back to 3, which keeps the first one whole.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    return text.substr(0, bytes);
}

}  // namespace

PushSender::PushSender(PushSettings settings, Options options)
    : settings_(std::move(settings)), options_(std::move(options)) {
    if (settings_.any_target()) {
        start_thread();
    }
    // Nothing to send to: no thread until there is.
}

void PushSender::start_thread() {
    // The handle is made before the thread, so run() finds it ready. This happens once per sender,
    // as the thread stays joinable until the destructor.
    ensure_curl_global();
    curl_ = curl_easy_init();
    thread_ = std::thread([this] { run(); });
}

PushSettings PushSender::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void PushSender::set_settings(PushSettings settings) {
    std::lock_guard lock(mutex_);  // the new thread waits for it before it looks at anything
    settings_ = std::move(settings);
    // A thread that already runs is kept even if the new settings have no target. Requests already
    // queued keep the address and keys they were built with.
    if (!thread_.joinable() && settings_.any_target()) {
        start_thread();
    }
}

PushSender::~PushSender() {
    if (!thread_.joinable()) {
        return;
    }
    // Must come before the stop flag, which would end the loop and abort the transfer under way.
    flush(exit_flush);
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so run() cannot miss the wake-up between testing the flag and
        // starting to wait.
        std::atomic_ref<bool>(stopping_).store(true);
    }
    changed_.notify_all();
    thread_.join();
    // Only after the join, since the thread may use the handle until it ends.
    curl_easy_cleanup(static_cast<CURL*>(curl_));
}

void PushSender::send(const PushNotice& notice) {
    {
        std::lock_guard lock(mutex_);
        // Without a thread, or for an event the user did not choose, the notice is dropped
        // silently.
        if (!thread_.joinable() || !settings_.events.count(notice.event)) {
            return;
        }
        for (auto& request : push_requests(settings_, notice)) {
            // The limit counts requests, not notices: one notice for three targets takes three
            // places.
            if (queue_.size() >= options_.max_queued) {
                log_warning("push: too many notices waiting; the oldest is dropped");
                queue_.pop_front();
            }
            // The secrets are stored with the item, so its messages are still masked with the
            // right keys if the settings change before it is sent.
            queue_.push_back(
                {std::move(request), 0, std::chrono::steady_clock::now(), settings_.secrets()});
        }
    }
    changed_.notify_all();
}

bool PushSender::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) {
        return true;
    }
    flushing_ = true;  // everything is due now, and what fails is not kept for later
    for (auto& item : queue_) {
        item.due = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
    // busy_ matters because the item being sent has already left the queue. True means that
    // nothing is waiting, not that everything was accepted: what failed during the flush is gone
    // too.
    const bool emptied =
        changed_.wait_for(lock, limit, [this] { return queue_.empty() && !busy_; });
    flushing_ = false;
    if (!emptied) {
        log_warning("push: " + std::to_string(queue_.size()) +
                    " notice(s) not sent before the end");
    }
    return emptied;
}

void PushSender::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        // Of items due at the same moment min_element picks the first, so new notices keep their
        // order.
        auto due = std::min_element(queue_.begin(), queue_.end(),
                                    [](const Item& a, const Item& b) { return a.due < b.due; });
        if (due == queue_.end()) {
            // After any wake the loop starts over and looks at the flag and the queue afresh.
            changed_.wait(lock);
            continue;
        }
        if (due->due > now) {
            changed_.wait_until(lock, due->due);
            continue;
        }
        // Taken out before the lock is released, because send() may change the queue meanwhile and
        // make the iterator invalid.
        Item item = std::move(*due);
        queue_.erase(due);
        busy_ = true;
        lock.unlock();
        const PushResult result = deliver(item.request, item.secrets);
        lock.lock();
        busy_ = false;
        note_result(item.request, result);
        // tries is both the count of retries and the index of the next delay. With two delays an
        // item gets three attempts: after the third, tries is 2 and it is dropped.
        if (!result.ok && !flushing_ && !stopping_ && item.tries < options_.retry_delays.size()) {
            item.due = std::chrono::steady_clock::now() + options_.retry_delays[item.tries];
            ++item.tries;
            queue_.push_back(std::move(item));
        }
        // Wakes flush() and send_now(), which wait for busy_ to clear.
        changed_.notify_all();
    }
}

void PushSender::note_result(const PushRequest& request, const PushResult& result) {
    // A kind not seen before starts as false. Only changes are logged: two failures and then a
    // success give one warning and one info line.
    bool& failing = failing_[request.kind];
    if (!result.ok && !failing) {
        failing = true;
        log_warning("push: " + request.kind + " (" + host_of(request.url) +
                    ") did not take the notice: " + result.detail + "; it is tried again later");
    } else if (result.ok && failing) {
        failing = false;
        log_info("push: " + request.kind + " takes notices again");
    }
}

PushResult PushSender::deliver(const PushRequest& request,
                               const std::vector<std::string>& secrets) {
    auto* curl = static_cast<CURL*>(curl_);
    // Clears the options of the last request, which may have been a mail, but keeps curl's open
    // connections for reuse.
    curl_easy_reset(curl);
    Transfer transfer;
    transfer.stopping = &stopping_;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for its timeouts, which would not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count() * 1000));
    // Connecting gets at most 10 seconds of the whole limit: a timeout of 30 gives 10000 ms here,
    // one of 5 gives 5000.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min<long long>(options_.timeout.count(), 10) * 1000));
    // curl calls go_on() only while progress reporting is switched on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, go_on);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_reply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR,
                     request.kind == "mail" ? "smtp,smtps" : "http,https");
    // The environment's proxy, read once: curl would call getenv on this thread otherwise.
    // Mail takes only the proxy for every protocol (a SOCKS one, say), as curl would.
    const std::string proxy =
        request.kind == "mail" ? proxies_.all : proxies_.proxy_for(request.url);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, proxies_.no_proxy.c_str());
    // Holds the recipients of a mail or the headers of a web request. curl does not copy such a
    // list, so it is freed only after the transfer.
    curl_slist* list = nullptr;
    if (request.kind == "mail") {
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + request.mail_from + ">").c_str());
        for (const auto& to : request.mail_to) {
            list = curl_slist_append(list, ("<" + to + ">").c_str());
        }
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, list);
        if (!request.user.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
        }
        // A password goes over TLS only (STARTTLS on smtp://); a server that takes mail
        // without a login may talk plainly.
        curl_easy_setopt(curl, CURLOPT_USE_SSL,
                         request.user.empty() ? static_cast<long>(CURLUSESSL_TRY)
                                              : static_cast<long>(CURLUSESSL_ALL));
        // Points into the request, which therefore has to live until the transfer returns.
        transfer.upload = &request.body;
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, give_mail);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    } else {
        for (const auto& header : request.headers) {
            list = curl_slist_append(list, header.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "velmora-push");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl keeps this pointer and does not copy the body; the size is given separately so that
        // it need not look for a terminating zero.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    // Starts empty because curl may fail without writing a text; the generic text for the code is
    // used then.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Nothing of this call's stack is left with the handle.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(list);
    PushResult result{.kind = request.kind};
    const std::string protocol = request.kind == "mail" ? "SMTP " : "HTTP ";
    if (code != CURLE_OK) {
        result.detail = std::string(error[0] != '\0' ? error : curl_easy_strerror(code));
        // A status seen before the failure is put in front, as in "SMTP 535，" and then curl's
        // text.
        if (status != 0) {
            result.detail = protocol + std::to_string(status) + "，" + result.detail;
        }
    } else {
        result.ok = push_accepted(request.kind, status, transfer.reply);
        result.detail = protocol + std::to_string(status);
        if (!result.ok && !transfer.reply.empty() && request.kind != "mail") {
            result.detail += "，" + utf8_prefix(transfer.reply, 200);
        }
    }
    // curl's error text and the service's reply can both quote an address or a key, so the joined
    // detail is masked before anyone logs or shows it.
    result.detail = without_secrets(result.detail, secrets);
    return result;
}

std::vector<PushResult> PushSender::send_now(const PushNotice& notice) {
    std::vector<PushResult> results;
    if (!thread_.joinable()) {
        return results;
    }
    // After what is queued, on this thread, holding the lock: the sender's thread waits for
    // it meanwhile, so the one handle is never used by two.
    flush(exit_flush);
    std::unique_lock lock(mutex_);
    // flush() may have run out of time with a request still under way, so its return does not
    // prove that the handle is free.
    changed_.wait(lock, [this] { return !busy_; });  // the one handle is free
    for (const auto& request : push_requests(settings_, notice)) {
        // The results go straight to the caller: a failure here is neither retried nor noted in
        // failing_, and the chosen events are not consulted. Other threads' send() and settings()
        // wait until all targets have been tried.
        results.push_back(deliver(request, settings_.secrets()));
    }
    return results;
}

std::vector<PushResult> send_test_notice(const PushSettings& settings) {
    // A sender for this one call: with no target set it starts no thread, and send_now() returns
    // an empty list.
    PushSender sender(settings);
    PushNotice notice;
    notice.event = PushEvent::run_ended;
    notice.time = std::chrono::system_clock::now();
    notice.account = settings.full_account ? "test-account" : masked_account("test-account");
    notice.text = "这是一条测试推送：Velmora学习助手的推送设置可用。";
    return sender.send_now(notice);
}

std::string result_line(const PushResult& result) {
    // Reads, for example, "ntfy：成功（HTTP 200）".
    return result.kind + "：" + (result.ok ? "成功" : "失败") + "（" + result.detail + "）";
}

}  // namespace velmora
