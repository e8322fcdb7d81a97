#pragma once
// A loopback HTTP server for tests that need the exact bytes a client sends. Each
// connection carries one request, served one after the other; the handler returns the
// whole reply as raw bytes.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

struct RecordedRequest {
    std::string request_line;               // "GET /path HTTP/1.1"
    std::vector<std::string> header_lines;  // in the order sent, without CR LF
    std::string body;

    std::string path() const;  // path and query of the request line
    // The value of the first header with this name (ASCII case ignored), or "".
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

class RawHttpServer {
public:
    using Handler = std::function<std::string(const RecordedRequest&)>;

    explicit RawHttpServer(Handler handler);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return port_; }
    // From now on replies go out two bytes at a time, this long apart (0: at once).
    void trickle(std::chrono::milliseconds pause) { trickle_ms_ = pause.count(); }
    std::string base_url() const;  // "http://127.0.0.1:PORT"
    std::vector<RecordedRequest> requests() const;

private:
    void serve();
    void handle(int fd);

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<long long> trickle_ms_{0};
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

// "HTTP/1.1 200 OK" + headers (CR LF joined lines) + Content-Length + body.
std::string http_reply(std::string_view status_line, std::string_view headers,
                       std::string_view body);

// A loopback port on which nothing listens.
int closed_port();

}  // namespace velmora::test
