#pragma once
// The proxy the environment names (http_proxy, https_proxy, all_proxy, no_proxy), read once.
// libcurl would read these itself at every transfer, calling getenv on its thread; a window
// program changes its environment on another thread (the browser engine does when it loads),
// and getenv beside setenv reads freed memory. So the environment is read once, where the
// client is made, and each transfer is told its proxy and exceptions explicitly.

#include <string>
#include <string_view>

namespace velmora {

struct ProxyEnvironment {
    std::string http;      // http_proxy (curl reads no HTTP_PROXY: a CGI could set it)
    std::string https;     // https_proxy, else HTTPS_PROXY
    std::string all;       // all_proxy, else ALL_PROXY
    std::string no_proxy;  // no_proxy, else NO_PROXY

    static ProxyEnvironment read();
    // The proxy for this address as curl would choose it; empty for none.
    std::string proxy_for(std::string_view url) const;
};

}  // namespace velmora
