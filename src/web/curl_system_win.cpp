#include "web/curl_system.h"

#include <winsock2.h>
#include <windows.h>

namespace velmora {
namespace {

// MinGW may free a thread's thread_local storage before it runs their destructors (a
// thread_local handle was cleaned up from freed memory at a thread's end, now and then): the
// system's fiber-local storage, whose callback runs at the thread's end, owns it instead.
void WINAPI clean_up_easy(void* easy) {
    if (easy != nullptr) {
        curl_easy_cleanup(static_cast<CURL*>(easy));
    }
}

}  // namespace

CURL* thread_easy_handle() {
    static const DWORD slot = FlsAlloc(&clean_up_easy);
    if (slot == FLS_OUT_OF_INDEXES) {
        return nullptr;
    }
    auto* easy = static_cast<CURL*>(FlsGetValue(slot));
    if (easy != nullptr) {
        curl_easy_reset(easy);
    } else if ((easy = curl_easy_init()) != nullptr && !FlsSetValue(slot, easy)) {
        curl_easy_cleanup(easy);
        easy = nullptr;
    }
    return easy;
}

curl_socket_t open_socket(int family, int type, int protocol) {
    return WSASocketW(family, type, protocol, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

int close_socket(curl_socket_t fd) {
    return closesocket(fd);
}

void shut_down_socket(curl_socket_t fd) {
    ::shutdown(fd, SD_BOTH);
}

}  // namespace velmora
