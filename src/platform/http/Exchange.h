// One request and its answer over one leased connection slot: the curl options, the event
// loop that enforces the socket time-out and honours task cancellation, and the parsing of
// the answer's head. Redirects are the client's business, not this one's.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/ClientSettings.h"
#include "platform/http/ConnectionPool.h"
#include "platform/http/HttpUrl.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

namespace platform::http {

class Exchange {
  public:
    // The arguments outlive the exchange; `proxyUrl` is empty without a proxy.
    Exchange(const ClientSettings& settings, const std::string& proxyUrl, CURLSH* share)
        : settings_(settings), proxyUrl_(proxyUrl), share_(share) {}

    // Sends `request` to `url` on the lease's connection and reads the whole answer. Throws the
    // failures of HttpExceptions.h, or InterruptedException when the current task is cancelled.
    Response run(ConnectionPool::Lease& lease, const Request& request, const HttpUrl& url);

    // Largest head of one answer (status line and headers, interim answers included).
    static constexpr std::size_t MAX_HEAD_BYTES = 256 * 1024;

  private:
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static int onPrereq(void* self, char*, char*, int, int);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);

    void headerLine(std::string_view line);
    curl_slist* headerList(const Request& request) const;
    void configure(CURL* easy, const Request& request, const HttpUrl& url, curl_slist* headers);
    [[noreturn]] void fail(CURLcode code, const HttpUrl& url) const;

    const ClientSettings& settings_;
    const std::string& proxyUrl_;
    CURLSH* share_;

    // State of the exchange in progress, written by curl's callbacks on this thread.
    std::vector<Header> headers_;
    bool headEnded_ = false;  // a blank line ended the current head; later lines are trailers
    std::size_t headBytes_ = 0;
    std::string headError_;
    std::vector<std::uint8_t> body_;
    bool bodyTooLarge_ = false;
    bool requestStarted_ = false;
    curl_off_t uploaded_ = 0;
    std::chrono::steady_clock::time_point lastActivity_{};
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace platform::http
