#pragma once
// RAII owners of libcurl handles, and the one-time global set-up curl needs before threads.

#include <curl/curl.h>

#include <memory>

namespace velmora {

// Runs curl_global_init once per process; every user of curl calls it first.
void ensure_curl_global();

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

}  // namespace velmora
