// Compressed bodies for tests of content decoding.
#pragma once

#include <string>
#include <string_view>

namespace support::http {

// The gzip form (RFC 1952) of the bytes.
std::string gzip(std::string_view bytes);
// The zlib form (RFC 1950), which is what "Content-Encoding: deflate" names.
std::string deflate(std::string_view bytes);

}  // namespace support::http
