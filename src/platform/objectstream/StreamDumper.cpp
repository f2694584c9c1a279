#include "platform/objectstream/StreamDumper.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/objectstream/ModifiedUtf8.h"
#include "platform/objectstream/StreamConstants.h"

namespace platform::objectstream {

namespace {

struct DumpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Field {
    char code;
    std::string name;
};

struct Desc {
    std::string name;
    std::uint8_t flags = 0;
    std::vector<Field> fields;
    const Desc* super = nullptr;
};

struct Handle {
    std::string shown;           // what a reference to it shows
    const Desc* desc = nullptr;  // set for class descriptors
};

std::string quoted(std::string_view text, std::size_t maxShown) {
    std::string out = "\"";
    std::size_t count = 0;
    for (char c : text) {
        if (count++ == maxShown) {
            out += "...";
            break;
        }
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string flagNames(std::uint8_t flags) {
    std::string out;
    const auto add = [&](std::uint8_t bit, const char* name) {
        if (flags & bit) out += std::string(out.empty() ? "" : "|") + name;
    };
    add(SC_WRITE_METHOD, "WRITE_METHOD");
    add(SC_SERIALIZABLE, "SERIALIZABLE");
    add(SC_EXTERNALIZABLE, "EXTERNALIZABLE");
    add(SC_BLOCK_DATA, "BLOCK_DATA");
    add(SC_ENUM, "ENUM");
    return out.empty() ? "none" : out;
}

class Dumper {
  public:
    Dumper(std::span<const std::uint8_t> in, DumpOptions options) : in_(in), options_(options) {}

    std::string run() {
        try {
            need(4);
            const std::uint16_t magic = u16();
            const std::uint16_t version = u16();
            line(0, "stream magic " + hex(magic, 4) + " version " + std::to_string(version));
            if (magic != STREAM_MAGIC) throw DumpError("not an object stream");
            bool first = true;
            while (pos_ < in_.size()) {
                if (!first)
                    line(0, "-- " + std::to_string(in_.size() - pos_) +
                                " bytes after the first object (readers ignore them)");
                content(1, first ? "top-level " : "");
                first = false;
            }
        } catch (const std::exception& e) {
            out_ += "error at byte " + std::to_string(pos_) + ": " + e.what() + "\n";
        }
        return out_;
    }

  private:
    static std::string hex(std::uint64_t v, int digits) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "0x%0*llx", digits, static_cast<unsigned long long>(v));
        return buf;
    }
    void line(int depth, const std::string& text) { lineAt(mark_, depth, text); }
    void lineAt(std::size_t at, int depth, const std::string& text) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%06zx  ", at);
        out_ += buf;
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
        out_ += text;
        out_ += '\n';
    }
    void need(std::size_t n) const {
        if (n > in_.size() - pos_)
            throw DumpError("truncated: " + std::to_string(n) + " bytes needed, " +
                            std::to_string(in_.size() - pos_) + " left");
    }
    std::uint64_t big(std::size_t n) {
        need(n);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v << 8 | in_[pos_ + i];
        pos_ += n;
        return v;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(big(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(big(2)); }
    std::int32_t i32() { return static_cast<std::int32_t>(big(4)); }
    std::int64_t i64() { return static_cast<std::int64_t>(big(8)); }
    std::string utf(std::size_t n) {
        need(n);
        std::string s = decodeModifiedUtf8(in_.subspan(pos_, n));
        pos_ += n;
        return s;
    }
    std::string handleName() const { return hex(BASE_HANDLE + handles_.size(), 6); }
    std::size_t newHandle(std::string shown) {
        handles_.push_back(Handle{std::move(shown), nullptr});
        return handles_.size() - 1;
    }
    const Handle& reference(int depth, const std::string& label) {
        const std::int32_t h = i32();
        const std::int64_t index = std::int64_t{h} - BASE_HANDLE;
        if (index < 0 || index >= static_cast<std::int64_t>(handles_.size()))
            throw DumpError("reference to the unassigned handle " +
                            hex(static_cast<std::uint32_t>(h), 6));
        const Handle& target = handles_[static_cast<std::size_t>(index)];
        line(depth, label + "TC_REFERENCE " + hex(static_cast<std::uint32_t>(h), 6) + " -> " +
                        target.shown);
        return target;
    }

    struct Depth {
        Depth(Dumper& d) : d_(d) {
            if (++d_.depth_ > d_.options_.maxDepth) throw DumpError("nested too deep");
        }
        ~Depth() { --d_.depth_; }
        Dumper& d_;
    };

    // Prints one content item; returns the class descriptor of what it was, when it is one.
    const Desc* content(int depth, const std::string& label) {
        Depth guard(*this);
        mark_ = pos_;
        const std::uint8_t tc = u8();
        switch (tc) {
            case TC_NULL:
                line(depth, label + "TC_NULL");
                return nullptr;
            case TC_REFERENCE:
                return reference(depth, label).desc;
            case TC_STRING:
            case TC_LONGSTRING: {
                const std::uint64_t n = tc == TC_STRING ? u16() : static_cast<std::uint64_t>(i64());
                if (n > in_.size() - pos_) throw DumpError("string longer than the stream");
                const std::string h = handleName();
                std::string s = utf(static_cast<std::size_t>(n));
                newHandle("string " + quoted(s, 40));
                line(depth, label + std::string(typeCodeName(tc)) + " " + h + " " +
                                quoted(s, options_.maxShown));
                return nullptr;
            }
            case TC_CLASSDESC:
            case TC_PROXYCLASSDESC:
                return classDesc(depth, label, tc);
            case TC_OBJECT:
                object(depth, label);
                return nullptr;
            case TC_ARRAY:
                array(depth, label);
                return nullptr;
            case TC_ENUM: {
                line(depth, label + "TC_ENUM");
                const Desc* d = descItem(depth + 1);
                const std::string h = handleName();
                const std::size_t index = newHandle("enum constant");
                const std::size_t resets = resets_;
                lineAt(pos_, depth + 1, "constant " + h + " named:");
                content(depth + 2, "");
                // A reset inside the name has dropped the constant's handle with the others.
                if (resets == resets_)
                    handles_[index].shown = "enum constant of " + (d ? d->name : std::string("?"));
                return nullptr;
            }
            case TC_CLASS: {
                line(depth, label + "TC_CLASS");
                descItem(depth + 1);
                lineAt(pos_, depth + 1, "class " + handleName());
                newHandle("class object");
                return nullptr;
            }
            case TC_RESET:
                line(depth, label + "TC_RESET (handles start again)");
                handles_.clear();
                ++resets_;
                return nullptr;
            case TC_EXCEPTION:
                line(depth, label + "TC_EXCEPTION (handles start again)");
                handles_.clear();
                ++resets_;
                content(depth + 1, "exception ");
                handles_.clear();
                ++resets_;
                return nullptr;
            case TC_BLOCKDATA:
            case TC_BLOCKDATALONG: {
                const std::int64_t n = tc == TC_BLOCKDATA ? u8() : i32();
                if (n < 0 || static_cast<std::uint64_t>(n) > in_.size() - pos_)
                    throw DumpError("block data longer than the stream");
                line(depth, label + std::string(typeCodeName(tc)) + " " + std::to_string(n) +
                                " bytes: " + bytesHex(static_cast<std::size_t>(n)));
                return nullptr;
            }
            case TC_ENDBLOCKDATA:
                line(depth, label + "TC_ENDBLOCKDATA");
                return nullptr;
            default:
                throw DumpError("invalid type code " + hex(tc, 2));
        }
    }

    std::string bytesHex(std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == options_.maxShown) {
                out += " ...";
                break;
            }
            char buf[4];
            std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", in_[pos_ + i]);
            out += buf;
        }
        pos_ += n;
        return out;
    }

    const Desc* descItem(int depth) {
        Depth guard(*this);
        mark_ = pos_;
        need(1);
        const std::uint8_t tc = in_[pos_];
        if (tc != TC_NULL && tc != TC_REFERENCE && tc != TC_CLASSDESC && tc != TC_PROXYCLASSDESC)
            throw DumpError("class descriptor expected, found " + std::string(typeCodeName(tc)));
        return content(depth, "");
    }

    const Desc* classDesc(int depth, const std::string& label, std::uint8_t tc) {
        descs_.push_back(std::make_unique<Desc>());
        Desc& d = *descs_.back();
        if (tc == TC_PROXYCLASSDESC) {
            const std::string h = handleName();
            newHandle("proxy class descriptor");
            const std::int32_t count = i32();
            if (count < 0 || static_cast<std::uint64_t>(count) > (in_.size() - pos_) / 2)
                throw DumpError("interface count larger than the stream");
            std::string names;
            for (std::int32_t i = 0; i < count; ++i) names += " " + utf(u16());
            d.name = "proxy";
            line(depth, label + "TC_PROXYCLASSDESC " + h + " interfaces:" + names);
        } else {
            d.name = utf(u16());
            const std::int64_t suid = i64();
            const std::string h = handleName();
            const std::size_t index = newHandle("class descriptor " + d.name);
            handles_[index].desc = &d;
            d.flags = u8();
            line(depth, label + "TC_CLASSDESC " + h + " " + d.name + " serialVersionUID " +
                            std::to_string(suid) + " flags " + hex(d.flags, 2) + " " +
                            flagNames(d.flags));
            const std::uint16_t count = u16();
            for (std::uint16_t i = 0; i < count; ++i) {
                mark_ = pos_;
                Field f;
                f.code = static_cast<char>(u8());
                f.name = utf(u16());
                if (f.code == 'L' || f.code == '[') {
                    lineAt(mark_, depth + 1,
                           std::string("field ") + f.code + " " + f.name + " of type");
                    content(depth + 2, "");
                } else if (std::strchr("BCDFIJSZ", f.code) && f.code != 0) {
                    lineAt(mark_, depth + 1, std::string("field ") + f.code + " " + f.name);
                } else {
                    throw DumpError("invalid field type code " +
                                    hex(static_cast<std::uint8_t>(f.code), 2));
                }
                d.fields.push_back(std::move(f));
            }
        }
        annotation(depth + 1, "class annotation");
        mark_ = pos_;
        lineAt(pos_, depth + 1, "super class:");
        d.super = descItem(depth + 2);
        return &d;
    }

    // Block data and objects up to TC_ENDBLOCKDATA.
    void annotation(int depth, const std::string& what) {
        lineAt(pos_, depth, what + ":");
        for (;;) {
            need(1);
            if (in_[pos_] == TC_ENDBLOCKDATA) {
                mark_ = pos_++;
                line(depth + 1, "TC_ENDBLOCKDATA");
                return;
            }
            content(depth + 1, "");
        }
    }

    std::string primitive(char code) {
        char buf[64];
        switch (code) {
            case 'B':
                return std::to_string(static_cast<std::int8_t>(u8()));
            case 'C':
                return "char " + hex(u16(), 4);
            case 'S':
                return std::to_string(static_cast<std::int16_t>(u16()));
            case 'I':
                return std::to_string(i32());
            case 'J':
                return std::to_string(i64());
            case 'Z':
                return u8() ? "true" : "false";
            case 'F': {
                const auto bits = static_cast<std::uint32_t>(i32());
                float f;
                std::memcpy(&f, &bits, 4);
                std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
                return buf;
            }
            default: {
                const auto bits = static_cast<std::uint64_t>(i64());
                double d;
                std::memcpy(&d, &bits, 8);
                std::snprintf(buf, sizeof buf, "%.17g", d);
                return buf;
            }
        }
    }

    void object(int depth, const std::string& label) {
        line(depth, label + "TC_OBJECT");
        const Desc* d = descItem(depth + 1);
        if (!d) throw DumpError("object without a class descriptor");
        const std::string h = handleName();
        newHandle("object of " + d->name);
        lineAt(pos_, depth + 1, "object " + h + " of " + d->name);
        std::vector<const Desc*> chain;
        for (const Desc* c = d; c; c = c->super) {
            if (chain.size() > static_cast<std::size_t>(options_.maxDepth))
                throw DumpError("class chain too long");
            chain.insert(chain.begin(), c);
        }
        for (const Desc* c : chain) {
            lineAt(pos_, depth + 2, "data of " + c->name + ":");
            if ((c->flags & SC_EXTERNALIZABLE) != 0) {
                if ((c->flags & SC_BLOCK_DATA) == 0)
                    throw DumpError("externalizable data without block data cannot be laid out");
                annotation(depth + 3, "external data");
                continue;
            }
            for (const Field& f : c->fields) {
                mark_ = pos_;
                if (f.code == 'L' || f.code == '[') {
                    content(depth + 3, f.name + " = ");
                } else {
                    const std::size_t at = pos_;
                    lineAt(at, depth + 3, f.name + " = " + primitive(f.code));
                }
            }
            if (c->flags & SC_WRITE_METHOD) annotation(depth + 3, "own write data");
        }
    }

    void array(int depth, const std::string& label) {
        line(depth, label + "TC_ARRAY");
        const Desc* d = descItem(depth + 1);
        if (!d) throw DumpError("array without a class descriptor");
        const std::string h = handleName();
        newHandle("array " + d->name);
        const std::size_t at = pos_;
        const std::int32_t length = i32();
        if (length < 0) throw DumpError("negative array length");
        const char code = d->name.size() >= 2 && d->name[0] == '[' ? d->name[1] : '?';
        lineAt(at, depth + 1,
               "array " + h + " of " + d->name + ", " + std::to_string(length) + " elements");
        if (code == 'L' || code == '[') {
            if (static_cast<std::uint64_t>(length) > in_.size() - pos_)
                throw DumpError("more elements than bytes left");
            for (std::int32_t i = 0; i < length; ++i)
                content(depth + 2, "[" + std::to_string(i) + "] ");
            return;
        }
        static constexpr std::string_view CODES = "BCDFIJSZ";
        if (CODES.find(code) == std::string_view::npos) throw DumpError("not an array class");
        const std::size_t size = code == 'B' || code == 'Z'   ? 1
                                 : code == 'C' || code == 'S' ? 2
                                 : code == 'I' || code == 'F' ? 4
                                                              : 8;
        if (static_cast<std::uint64_t>(length) > (in_.size() - pos_) / size)
            throw DumpError("more elements than bytes left");
        if (code == 'B') {
            lineAt(pos_, depth + 2, bytesHex(static_cast<std::size_t>(length)));
            return;
        }
        std::string values;
        for (std::int32_t i = 0; i < length; ++i) {
            if (static_cast<std::size_t>(i) == options_.maxShown) {
                values += " ...";
                pos_ += static_cast<std::size_t>(length - i) * size;
                break;
            }
            values += (i ? ", " : "") + primitive(code);
        }
        lineAt(at + 4, depth + 2, values);
    }

    std::span<const std::uint8_t> in_;
    DumpOptions options_;
    std::size_t pos_ = 0;
    std::size_t mark_ = 0;
    int depth_ = 0;
    std::string out_;
    std::vector<Handle> handles_;
    std::size_t resets_ = 0;  // how often the handles started again
    std::vector<std::unique_ptr<Desc>> descs_;
};

}  // namespace

std::string dumpStream(std::span<const std::uint8_t> stream, DumpOptions options) {
    return Dumper(stream, options).run();
}

}  // namespace platform::objectstream
