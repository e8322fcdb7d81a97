// Yardsticks of the headless bench: one HTTP request with bare libcurl, and the same inside a
// QtCore application, so the assistant's figures read as ratios taken in one run.

#include <curl/curl.h>

#ifdef VELMORA_BASELINE_QT
#include <QCoreApplication>
#endif

#include <cstdio>
#include <string>

namespace {

size_t keep(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VELMORA_BASELINE_QT
    QCoreApplication app(argc, argv);
#endif
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* h = curl_easy_init();
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, argv[1]);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &keep);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_cleanup(h);
    curl_global_cleanup();
    return rc == CURLE_OK && !body.empty() ? 0 : 1;
}
