// Writes ZIP archives byte by byte for tests, including the ones a careful archiver would
// refuse to make: duplicate names, traversal names, wrong checksums, understated sizes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace connector::client::keyutil::test {

struct ZipEntry {
    std::string name;  // raw bytes of the name
    std::string content;
    bool deflate = false;
    bool corruptCrc = false;
    bool utf8Name = true;  // general-purpose flag bit 11
};

class ZipBuilder {
  public:
    static std::string build(const std::vector<ZipEntry>& entries) {
        std::string out;
        std::string central;
        for (const ZipEntry& entry : entries) {
            const std::string data = entry.deflate ? deflateRaw(entry.content) : entry.content;
            std::uint32_t crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()),
                      static_cast<uInt>(entry.content.size())));
            if (entry.corruptCrc) crc ^= 0x5A5A5A5Au;
            const std::uint16_t method = entry.deflate ? 8 : 0;
            const auto offset = static_cast<std::uint32_t>(out.size());
            const std::uint16_t flags = entry.utf8Name ? 0x0800 : 0;

            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, flags);
            put16(out, method);
            put16(out, 0);
            put16(out, 0x21);
            put32(out, crc);
            put32(out, static_cast<std::uint32_t>(data.size()));
            put32(out, static_cast<std::uint32_t>(entry.content.size()));
            put16(out, static_cast<std::uint16_t>(entry.name.size()));
            put16(out, 0);
            out += entry.name;
            out += data;

            put32(central, 0x02014b50);
            put16(central, 20);
            put16(central, 20);
            put16(central, flags);
            put16(central, method);
            put16(central, 0);
            put16(central, 0x21);
            put32(central, crc);
            put32(central, static_cast<std::uint32_t>(data.size()));
            put32(central, static_cast<std::uint32_t>(entry.content.size()));
            put16(central, static_cast<std::uint16_t>(entry.name.size()));
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put32(central, 0);
            put32(central, offset);
            central += entry.name;
        }
        const auto centralOffset = static_cast<std::uint32_t>(out.size());
        out += central;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, static_cast<std::uint16_t>(entries.size()));
        put16(out, static_cast<std::uint16_t>(entries.size()));
        put32(out, static_cast<std::uint32_t>(central.size()));
        put32(out, centralOffset);
        put16(out, 0);
        return out;
    }

  private:
    static void put16(std::string& out, std::uint16_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8);
    }
    static void put32(std::string& out, std::uint32_t value) {
        put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
        put16(out, static_cast<std::uint16_t>(value >> 16));
    }

    static std::string deflateRaw(const std::string& input) {
        z_stream stream{};
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            throw std::runtime_error("deflateInit2");
        }
        std::string output(deflateBound(&stream, static_cast<uLong>(input.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        const int result = deflate(&stream, Z_FINISH);
        output.resize(stream.total_out);
        deflateEnd(&stream);
        if (result != Z_STREAM_END) throw std::runtime_error("deflate");
        return output;
    }
};

}  // namespace connector::client::keyutil::test
