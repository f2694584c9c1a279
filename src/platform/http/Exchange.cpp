#include "platform/http/Exchange.h"

#include <algorithm>
#include <memory>
#include <stop_token>

#include "platform/http/HttpExceptions.h"
#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"

namespace platform::http {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool hasNoBody(std::string_view method, int status) {
    return equalsIgnoreCase(method, "HEAD") || status < 200 || status == 204 || status == 205 ||
           status == 304;
}

// After decoding, these describe the wire bytes and no longer the body.
void dropEncodingHeaders(std::vector<Header>& headers) {
    const Header* encoding = findHeader(headers, "Content-Encoding");
    if (!encoding || equalsIgnoreCase(trimmed(encoding->value), "identity")) return;
    std::erase_if(headers, [](const Header& header) {
        return equalsIgnoreCase(header.name, "Content-Encoding") ||
               equalsIgnoreCase(header.name, "Content-Length") ||
               equalsIgnoreCase(header.name, "Content-MD5");
    });
}

struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

bool isSslError(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::size_t Exchange::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& exchange = *static_cast<Exchange*>(self);
    const std::size_t length = size * count;
    exchange.lastActivity_ = Clock::now();
    exchange.headBytes_ += length;
    if (exchange.headBytes_ > MAX_HEAD_BYTES) {
        exchange.headError_ = "Response head exceeds " + std::to_string(MAX_HEAD_BYTES) + " bytes";
        return 0;
    }
    std::string_view line(data, length);
    if (line.ends_with("\r\n")) {
        line.remove_suffix(2);
    } else if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    exchange.headerLine(line);
    return exchange.headError_.empty() ? length : 0;
}

void Exchange::headerLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        // A new answer (after an interim 1xx or a proxy's authentication round) replaces the
        // previous head and any body read with it.
        headers_.clear();
        body_.clear();
        headEnded_ = false;
        return;
    }
    if (headEnded_) return;  // trailers of a chunked body are not headers of the answer
    if (line.empty()) {
        headEnded_ = true;
        return;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        if (headers_.empty()) {
            headError_ = "Invalid header: " + std::string(line);
            return;
        }
        std::string& value = headers_.back().value;
        const std::string_view more = trimmed(line);
        if (!more.empty()) {
            if (!value.empty()) value += ' ';
            value += more;
        }
        return;
    }
    const std::size_t colon = line.find(':');
    const std::string_view name =
        colon == std::string_view::npos ? "" : trimmed(line.substr(0, colon));
    if (name.empty()) {
        headError_ = "Invalid header: " + std::string(line);
        return;
    }
    headers_.push_back({std::string(name), std::string(trimmed(line.substr(colon + 1)))});
}

std::size_t Exchange::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& exchange = *static_cast<Exchange*>(self);
    const std::size_t length = size * count;
    exchange.lastActivity_ = Clock::now();
    if (length > exchange.settings_.maxBodyBytes - exchange.body_.size()) {
        exchange.bodyTooLarge_ = true;
        return 0;
    }
    exchange.body_.insert(exchange.body_.end(), data, data + length);
    return length;
}

int Exchange::onPrereq(void* self, char*, char*, int, int) {
    auto& exchange = *static_cast<Exchange*>(self);
    exchange.requestStarted_ = true;
    exchange.lastActivity_ = Clock::now();
    return CURL_PREREQFUNC_OK;
}

int Exchange::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto& exchange = *static_cast<Exchange*>(self);
    if (uploaded != exchange.uploaded_) {
        exchange.uploaded_ = uploaded;
        exchange.lastActivity_ = Clock::now();
    }
    return 0;
}

curl_slist* Exchange::headerList(const Request& request) const {
    std::unique_ptr<curl_slist, SlistDeleter> list;
    auto append = [&list](const std::string& line) {
        curl_slist* extended = curl_slist_append(list.get(), line.c_str());
        if (!extended) throw lang::IOException("Out of memory building request headers");
        list.release();
        list.reset(extended);
    };
    // curl reads "Name:" as "remove this header" and "Name;" as "send it empty".
    auto line = [](std::string_view name, std::string_view value) {
        return value.empty() ? std::string(name) + ";"
                             : std::string(name) + ": " + std::string(value);
    };
    for (const Header& header : request.headers) append(line(header.name, header.value));
    if (!findHeader(request.headers, "Accept")) append("Accept:");
    if (request.body) {
        if (!findHeader(request.headers, "Content-Type")) {
            append(request.contentType ? line("Content-Type", *request.contentType)
                                       : std::string("Content-Type:"));
        }
        if (!findHeader(request.headers, "Expect")) append("Expect:");
    }
    return list.release();
}

void Exchange::configure(CURL* easy, const Request& request, const HttpUrl& url,
                         curl_slist* headers) {
    curl_easy_reset(easy);
    auto set = [easy](CURLoption option, auto value) {
        if (curl_easy_setopt(easy, option, value) != CURLE_OK) {
            throw lang::IllegalStateException(
                "HTTP transport option " + std::to_string(static_cast<int>(option)) + " refused");
        }
    };
    set(CURLOPT_URL, url.text().c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, errorBuffer_);
    set(CURLOPT_SHARE, share_);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeout.count()));
    set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    set(CURLOPT_HTTPHEADER, headers);

    // Only the configured proxy, never one named by the environment.
    set(CURLOPT_NOPROXY, "");
    if (settings_.proxy) {
        const ProxySettings& proxy = *settings_.proxy;
        set(CURLOPT_PROXY, proxyUrl_.c_str());
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!proxy.user.empty() && !proxy.password.empty()) {
            set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
            set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
            set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        }
        if (!settings_.caFile.empty()) set(CURLOPT_PROXY_CAINFO, settings_.caFile.c_str());
    } else {
        set(CURLOPT_PROXY, "");
    }

    if (settings_.tlsTrust == TlsTrust::ACCEPT_ANY) {
        set(CURLOPT_SSL_VERIFYPEER, 0L);
        set(CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (!settings_.caFile.empty()) {
        set(CURLOPT_CAINFO, settings_.caFile.c_str());
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }

    static const char EMPTY[] = "";
    if (request.body) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        set(CURLOPT_POSTFIELDS,
            request.body->empty() ? EMPTY : reinterpret_cast<const char*>(request.body->data()));
        if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    set(CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_PREREQFUNCTION, &Exchange::onPrereq);
    set(CURLOPT_PREREQDATA, this);
    set(CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
}

Response Exchange::run(ConnectionPool::Lease& lease, const Request& request, const HttpUrl& url) {
    std::unique_ptr<curl_slist, SlistDeleter> headers(headerList(request));
    CURL* easy = lease.easy();
    CURLM* multi = lease.multi();
    configure(easy, request, url, headers.get());

    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        lease.discard();
        throw lang::IOException("Unable to start the HTTP transfer");
    }
    // Removing the handle ends a transfer still in progress and closes its connection.
    struct Attached {
        CURLM* multi;
        CURL* easy;
        ~Attached() { curl_multi_remove_handle(multi, easy); }
    } attached{multi, easy};
    std::stop_callback wake(lang::currentCancellation(), [multi] { curl_multi_wakeup(multi); });

    int running = 1;
    try {
        for (;;) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                lease.discard();
                throw lang::IOException("HTTP transfer failed");
            }
            if (running == 0) break;
            if (lang::cancellationRequested()) throw lang::InterruptedException("Request aborted");
            auto wait = std::chrono::milliseconds(1000);
            if (requestStarted_) {
                const auto idle = Clock::now() - lastActivity_;
                if (idle >= settings_.socketTimeout) throw SocketTimeoutException("Read timed out");
                wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                          settings_.socketTimeout - idle));
            }
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
    } catch (...) {
        lease.discard();
        throw;
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
        }
    }
    if (result != CURLE_OK) fail(result, url);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    Response response;
    response.status = static_cast<int>(status);
    response.url = url.text();
    response.headers = std::move(headers_);
    if (!hasNoBody(request.method, response.status)) {
        dropEncodingHeaders(response.headers);
        response.body = std::move(body_);
    }
    return response;
}

void Exchange::fail(CURLcode code, const HttpUrl& url) const {
    const std::string detail = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code);
    if (!headError_.empty()) throw ProtocolException(headError_);
    if (bodyTooLarge_) {
        throw ProtocolException("Response body exceeds " + std::to_string(settings_.maxBodyBytes) +
                                " bytes");
    }
    const std::string where = url.host() + ":" + std::to_string(url.port());
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            throw UnknownHostException(detail);
        case CURLE_COULDNT_CONNECT:
            throw ConnectException("Connect to " + where + " failed: " + detail);
        case CURLE_OPERATION_TIMEDOUT:
            throw SocketTimeoutException("Connect to " + where + " timed out");
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_HTTP_RETURNED_ERROR:
            throw ProtocolException(detail);
        default:
            if (isSslError(code)) throw SSLException(detail);
            throw lang::IOException(detail);
    }
}

}  // namespace platform::http
