#include "platform/http/CurlGlobal.h"

#include <curl/curl.h>

#include <csignal>
#include <mutex>

#include "platform/lang/Exceptions.h"

namespace platform::http {

void ensureCurlInitialised() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        result = curl_global_init(CURL_GLOBAL_DEFAULT);
    });
    if (result != CURLE_OK) {
        throw lang::IllegalStateException(std::string("HTTP transport unavailable: ") +
                                          curl_easy_strerror(result));
    }
}

}  // namespace platform::http
