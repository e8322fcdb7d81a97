/*
 * Accepts loopback connections on a background thread, records each request whose head arrives
 * whole, and answers with the bytes the test's handler returns. The constructor is listening
 * before it starts the thread, where serve() passes one connection at a time to handle(). The two
 * threads share the request list under a mutex, and the stop flag and trickle pause as atomics.
 * The destructor raises the flag and joins the thread before it closes the listening socket.
 */
#include "support/raw_http_server.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cstdlib>

namespace velmora::test {

std::string RecordedRequest::path() const {
    // "GET /a?b=1 HTTP/1.1" has its outer spaces at 3 and 10, so six characters from 4 give
    // "/a?b=1"; with fewer than two spaces the path is empty.
    auto first = request_line.find(' ');
    auto last = request_line.rfind(' ');
    if (first == std::string::npos || last <= first) {
        return {};
    }
    return request_line.substr(first + 1, last - first - 1);
}

std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& line : header_lines) {
        auto colon = line.find(':');
        // The colon must stand right after the name, so "Content" does not match "Content-Length";
        // a line without a colon gives npos and never matches.
        if (colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
            auto value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    return {};
}

bool RecordedRequest::has_header(std::string_view name) const {
    for (const auto& line : header_lines) {
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.data(), name.data(), name.size()) == 0) {
            return true;
        }
    }
    return false;
}

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers running side by side do not collide;
    // getsockname() reads it back.
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
        std::abort();
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
    stopping_ = true;
    thread_.join();
    ::close(listen_fd_);
}

std::string RawHttpServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> RawHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawHttpServer::serve() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The 20 ms limit brings the loop back to stopping_ when no client comes; otherwise the
        // destructor's join() would wait for one.
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            handle(fd);  // one at a time: tests send their requests in turn
        }
    }
}

void RawHttpServer::handle(int fd) {
    std::string data;
    char buffer[4096];
    size_t head_end = std::string::npos;
    // One read may hold part of the head, or the head and some of the body, so bytes gather until
    // the blank line. A client that closes earlier is not recorded.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    RecordedRequest request;
    std::string head = data.substr(0, head_end);
    size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
        size_t end = head.find("\r\n", start);
        std::string line =
            head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (first) {
            request.request_line = line;
            first = false;
        } else {
            request.header_lines.push_back(line);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    // Without this header strtoul() reads "" as 0, and no more body is awaited.
    size_t length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
    request.body = data.substr(head_end + 4);
    while (request.body.size() < length) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        request.body.append(buffer, static_cast<size_t>(n));
    }
    {
        // Recorded before the reply goes out, so a client that has its answer finds its request in
        // requests(). The lock ends before the handler runs, which may therefore call requests()
        // itself.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    std::string reply = handler_(request);
    size_t sent = 0;
    while (sent < reply.size() && !stopping_) {
        const long long pause = trickle_ms_;
        if (pause > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
        // With a pause, a reply of 5 bytes goes out as 2, 2 and 1. The pause is read again each
        // turn, so trickle() also affects a reply under way.
        const size_t chunk = pause > 0 ? std::min<size_t>(2, reply.size() - sent) : reply.size() - sent;
        ssize_t n = ::send(fd, reply.data() + sent, chunk, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

std::string http_reply(std::string_view status_line, std::string_view headers,
                       std::string_view body) {
    std::string reply(status_line);
    reply += "\r\n";
    // An empty block must add no line: its CR LF would end the head before Content-Length.
    if (!headers.empty()) {
        reply += headers;
        reply += "\r\n";
    }
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    reply += body;
    return reply;
}

int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace velmora::test
