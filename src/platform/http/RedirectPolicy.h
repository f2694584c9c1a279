// Which answers are followed and what the follow-up request is. The status rules are fixed;
// which methods may be redirected by 301, 302 and 307 is the one replaceable decision.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/http/Request.h"
#include "platform/http/Response.h"

namespace platform::http {

class RedirectPolicy {
  public:
    using MethodFilter = std::function<bool(std::string_view method)>;

    // GET and HEAD only: the usual rule, so that no body is ever re-sent unasked.
    static bool safeMethods(std::string_view method);
    static bool anyMethod(std::string_view) { return true; }

    explicit RedirectPolicy(MethodFilter redirectable = safeMethods)
        : redirectable_(std::move(redirectable)) {}

    // True for 301 and 307 to a redirectable method, for 302 to one when the answer carries a
    // Location, and for every 303; 308 and all other statuses are returned as they are. A
    // followed 301, 303 or 307 without Location throws ProtocolException.
    bool isRedirected(const Request& request, const Response& response) const;

    // The request that follows `previous` to `location` (absolute): HEAD stays HEAD and GET
    // stays GET; any other method is repeated with its headers and body on 307 and becomes a
    // body-less GET otherwise. Headers are carried; the caller removes the ones another host
    // must not see.
    static Request redirectRequest(const Request& previous, int status, std::string location);

  private:
    MethodFilter redirectable_;
};

}  // namespace platform::http
