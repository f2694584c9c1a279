// streamdump: prints an object stream (a binary server frame) as readable text, one item per
// line with its byte offset, type code, handle, class name and values.
//
//   streamdump FILE       dump the file (use - for standard input)
//   streamdump -x HEX     dump bytes given as hexadecimal text (spaces allowed)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/objectstream/StreamDumper.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: streamdump FILE | streamdump - | streamdump -x HEX\n");
    return 2;
}

bool fromHex(const std::string& text, std::vector<std::uint8_t>& out) {
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c == ' ' || c == '\n' || c == '\t' || c == ':')
            continue;
        else
            return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return high < 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::uint8_t> bytes;
    if (argc == 3 && std::strcmp(argv[1], "-x") == 0) {
        if (!fromHex(argv[2], bytes)) {
            std::fprintf(stderr, "streamdump: not hexadecimal text\n");
            return 2;
        }
    } else if (argc == 2 && std::strcmp(argv[1], "-") == 0) {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (argc == 2 && argv[1][0] != '-') {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "streamdump: cannot read %s\n", argv[1]);
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        return usage();
    }
    const std::string text = platform::objectstream::dumpStream(bytes);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return text.find("\nerror at byte ") != std::string::npos ||
                   text.rfind("error at byte ", 0) == 0
               ? 1
               : 0;
}
