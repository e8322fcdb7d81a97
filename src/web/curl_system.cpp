/*
 * Hands out the thread's reusable curl handle and thin wrappers over the POSIX socket calls.
 */
#include "web/curl_system.h"

#include <sys/socket.h>
#include <unistd.h>

#include "web/curl_handles.h"

namespace velmora {

CURL* thread_easy_handle() {
    thread_local EasyHandle easy;
    if (easy) {
        curl_easy_reset(easy.get());
    } else {
        easy.reset(curl_easy_init());
    }
    return easy.get();
}

curl_socket_t open_socket(int family, int type, int protocol) {
    // The flag is set in the same call, leaving no moment for another thread's fork and exec.
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

int close_socket(curl_socket_t fd) {
    return ::close(fd);
}

void shut_down_socket(curl_socket_t fd) {
    ::shutdown(fd, SHUT_RDWR);
}

}  // namespace velmora
