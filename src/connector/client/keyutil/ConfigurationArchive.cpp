#include "connector/client/keyutil/ConfigurationArchive.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <set>

#include "platform/lang/Text.h"

namespace connector::client::keyutil {

namespace {

using platform::lang::RuntimeException;

constexpr std::size_t SHOWN_NAME_BYTES = 100;

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using File = std::unique_ptr<zip_file_t, FileCloser>;

// Owns a zip_error_t for the calls that report into one.
class ZipError {
  public:
    ZipError() { zip_error_init(&error_); }
    explicit ZipError(int code) { zip_error_init_with_code(&error_, code); }
    ~ZipError() { zip_error_fini(&error_); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;

    zip_error_t* get() { return &error_; }
    int code() const { return error_.zip_err; }
    std::string text() { return zip_error_strerror(&error_); }

  private:
    zip_error_t error_;
};

[[noreturn]] void countMismatch() {
    throw RuntimeException(std::string(ConfigurationArchive::COUNT_MISMATCH));
}

[[noreturn]] void damaged(const std::string& detail) {
    throw RuntimeException(std::make_exception_ptr(ZipException(detail)));
}

// The name for a message: printable characters as they are, every other byte as \xNN, cut
// short so that a hostile name cannot flood the log.
std::string shownName(std::string_view name) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string shown;
    std::size_t pos = 0;
    while (pos < name.size() && shown.size() < SHOWN_NAME_BYTES) {
        const std::size_t start = pos;
        const char32_t cp = platform::lang::nextCodePoint(name, pos);
        if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0) &&
            !(cp == platform::lang::REPLACEMENT_CHARACTER && pos - start == 1)) {
            shown.append(name.substr(start, pos - start));
            continue;
        }
        for (std::size_t i = start; i < pos; ++i) {
            const auto byte = static_cast<unsigned char>(name[i]);
            shown += "\\x";
            shown += HEX[byte >> 4];
            shown += HEX[byte & 0xF];
        }
    }
    if (pos < name.size()) shown += "...";
    return shown;
}

std::vector<std::uint8_t> readEntry(zip_t* archive, zip_uint64_t index, const std::string& name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0) damaged(zip_strerror(archive));
    if ((stat.valid & ZIP_STAT_SIZE) == 0) damaged("Entry without size: " + shownName(name));
    if (stat.size > ConfigurationArchive::MAX_ENTRY_BYTES) {
        throw RuntimeException("Configuration archive is invalid. Entry " + shownName(name) +
                               " exceeds " + std::to_string(ConfigurationArchive::MAX_ENTRY_BYTES) +
                               " bytes.");
    }
    const File file(zip_fopen_index(archive, index, 0));
    if (!file) damaged(zip_strerror(archive));

    // The declared size bounds the buffer; one byte more is asked for to see whether the data
    // runs on past it. libzip checks the CRC when the entry has been read to its end.
    std::vector<std::uint8_t> content(static_cast<std::size_t>(stat.size) + 1);
    std::size_t filled = 0;
    for (;;) {
        const zip_int64_t got =
            zip_fread(file.get(), content.data() + filled, content.size() - filled);
        if (got < 0) damaged(zip_file_strerror(file.get()));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        if (filled == content.size()) damaged("Entry longer than declared: " + shownName(name));
    }
    if (filled != stat.size) damaged("Entry shorter than declared: " + shownName(name));
    content.resize(filled);
    return content;
}

}  // namespace

bool ConfigurationArchive::isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (!platform::lang::isValidUtf8(name)) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
    });
}

std::vector<ConfigurationArchive::Entry> ConfigurationArchive::read(
    std::span<const std::uint8_t> bytes, std::size_t expectedEntries) {
    ZipError error;
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, error.get());
    if (!source) damaged(error.text());
    const Archive archive(zip_open_from_source(source, ZIP_RDONLY, error.get()));
    if (!archive) {
        zip_source_free(source);
        if (error.code() == ZIP_ER_NOZIP) countMismatch();
        damaged(error.text());
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) damaged(zip_strerror(archive.get()));
    std::vector<Entry> entries;
    std::set<std::string_view> names;
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* raw =
            zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
        if (!raw) damaged(zip_strerror(archive.get()));
        const std::string_view name(raw);
        if (!isPlainFileName(name)) {
            throw RuntimeException(
                "Configuration archive is invalid. Entry name is not a plain file name: " +
                shownName(name));
        }
        entries.push_back({std::string(name), {}});
    }
    for (const Entry& entry : entries) names.insert(entry.name);
    // A name given twice would make one of the files the other's silent replacement.
    if (entries.size() != expectedEntries || names.size() != entries.size()) countMismatch();

    for (std::size_t index = 0; index < entries.size(); ++index) {
        entries[index].content = readEntry(archive.get(), index, entries[index].name);
    }
    return entries;
}

}  // namespace connector::client::keyutil
