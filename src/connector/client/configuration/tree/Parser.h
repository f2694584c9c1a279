// Turns the text of one key into a typed value.
#pragma once

#include <string_view>

namespace connector::client::configuration::tree {

template <class T>
class Parser {
  public:
    using Value = T;
    virtual ~Parser() = default;
    // Throws ProcessingException when the text is not acceptable.
    virtual T parse(std::string_view text) const = 0;
};

}  // namespace connector::client::configuration::tree
