#pragma once
// What the HTTP client's transfers ask of the system: the easy handle a thread keeps, and
// sockets that no program started later inherits. One file for each system.

#include <curl/curl.h>

namespace velmora {

// One easy handle per thread, reset before each transfer: a new handle would set up a multi
// handle and its wake-up socket pair for every request. The connection is still a new one
// each time (FRESH_CONNECT, FORBID_REUSE), as the portal sees from a browser of its day.
// Cleaned up when the thread ends; null when none can be made.
CURL* thread_easy_handle();

// Sockets made, shut down and closed without being inherited by programs started later.
curl_socket_t open_socket(int family, int type, int protocol);
int close_socket(curl_socket_t fd);
void shut_down_socket(curl_socket_t fd);

}  // namespace velmora
