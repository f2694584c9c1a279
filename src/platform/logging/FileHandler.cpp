#include "platform/logging/FileHandler.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/lang/Exceptions.h"
#include "platform/logging/XmlFormatter.h"

namespace platform::logging {

namespace {

using platform::lang::IOException;

// Lock files held by handlers of this process. Record locks do not keep two descriptors of one
// process apart, so the names are tracked here as well.
struct HeldLocks {
    std::mutex mutex;  // taken alone
    std::set<std::string> names;
};

HeldLocks& heldLocks() {
    static HeldLocks* instance = new HeldLocks();
    return *instance;
}

IOException ioFailure(const std::string& path, int error) {
    return IOException(path + " (" + std::strerror(error) + ")");
}

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_dir;
    return "/";
}

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

std::filesystem::path FileHandler::generate(std::string_view pattern, int count, int generation,
                                            int unique) {
    std::optional<std::filesystem::path> file;
    std::string word;
    bool sawGeneration = false;
    bool sawUnique = false;
    for (std::size_t i = 0; i < pattern.size();) {
        char ch = pattern[i++];
        char next = i < pattern.size() ? pattern[i] : '\0';
        if (next >= 'A' && next <= 'Z') next = static_cast<char>(next - 'A' + 'a');
        if (ch == '/') {
            if (!file)
                file = word.empty() ? std::filesystem::path("/") : std::filesystem::path(word);
            else
                *file /= word;
            word.clear();
            continue;
        }
        if (ch == '%') {
            switch (next) {
                case 't':
                    file = std::filesystem::temp_directory_path();
                    word.clear();
                    ++i;
                    continue;
                case 'h':
                    file = homeDirectory();
                    word.clear();
                    ++i;
                    continue;
                case 'g':
                    word += std::to_string(generation);
                    sawGeneration = true;
                    ++i;
                    continue;
                case 'u':
                    word += std::to_string(unique);
                    sawUnique = true;
                    ++i;
                    continue;
                case '%':
                    word += '%';
                    ++i;
                    continue;
                default:
                    break;
            }
        }
        word += ch;
    }
    if (count > 1 && !sawGeneration) word += "." + std::to_string(generation);
    if (unique > 0 && !sawUnique) word += "." + std::to_string(unique);
    if (!word.empty()) {
        if (file)
            *file /= word;
        else
            file = std::filesystem::path(word);
    }
    return file.value_or(std::filesystem::path());
}

FileHandler::FileHandler(std::string pattern, std::int32_t limit, std::int32_t count)
    : StreamHandler(Level::ALL, std::make_shared<const XmlFormatter>()),
      pattern_(std::move(pattern)),
      limit_(limit),
      count_(count) {
    if (limit < 0 || count < 1 || pattern_.empty())
        throw platform::lang::IllegalArgumentException();
    std::lock_guard lock(mutex_);
    acquireLock();
    for (int i = 0; i < count_; ++i) files_.push_back(generate(pattern_, count_, i, unique_));
    try {
        rotate(true);
    } catch (...) {
        releaseLock();
        throw;
    }
}

FileHandler::~FileHandler() {
    close();
}

void FileHandler::acquireLock() {
    for (int unique = 0;; ++unique) {
        if (unique > MAX_LOCKS)
            throw IOException("Couldn't get lock for " + pattern_ +
                              ", maxLocks: " + std::to_string(MAX_LOCKS));
        std::string name = generate(pattern_, count_, 0, unique).string() + ".lck";
        {
            std::lock_guard lock(heldLocks().mutex);
            if (heldLocks().names.count(name)) continue;
        }
        int fd = -1;
        bool created = false;
        for (int attempt = 0; fd < 0 && attempt < 2; ++attempt) {
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                created = true;
                break;
            }
            if (errno != EEXIST) throw ioFailure(name, errno);
            // Possibly left behind by a process that ended without closing: take it over, but
            // only a plain file in a directory we may write to.
            struct stat status {};
            std::string parent = std::filesystem::path(name).parent_path().string();
            if (parent.empty()) parent = ".";
            if (::lstat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
                ::access(parent.c_str(), W_OK) != 0)
                break;
            fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno != ENOENT) break;  // a vanished file is created anew
        }
        if (fd < 0) continue;

        struct flock request {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        bool available;
        if (::fcntl(fd, F_OFD_SETLK, &request) == 0)
            available = true;
        else if (errno == EAGAIN || errno == EACCES)
            available = false;
        else
            available = created;  // a file system without record locks
        if (available) {
            std::lock_guard lock(heldLocks().mutex);
            if (heldLocks().names.insert(name).second) {
                unique_ = unique;
                lockFile_ = name;
                lockFd_ = fd;
                return;
            }
        }
        closeQuietly(fd);
    }
}

void FileHandler::releaseLock() noexcept {
    if (lockFd_ < 0) return;
    ::unlink(lockFile_.c_str());
    closeQuietly(lockFd_);
    lockFd_ = -1;
    std::lock_guard lock(heldLocks().mutex);
    heldLocks().names.erase(lockFile_.string());
}

void FileHandler::openGeneration0() {
    const std::string name = files_[0].string();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw ioFailure(name, errno);
    fd_ = fd;
    written_ = 0;
    outputOpened();
}

void FileHandler::rotate(bool initial) {
    closeLocked();
    for (int i = count_ - 2; i >= 0; --i) {
        std::error_code error;
        if (!std::filesystem::exists(files_[i], error)) continue;
        std::filesystem::rename(files_[i], files_[i + 1], error);
        if (error && !initial)
            reportError("Cannot rename " + files_[i].string(), nullptr, ErrorCode::GENERIC);
    }
    if (initial) {
        openGeneration0();
        return;
    }
    try {
        openGeneration0();
    } catch (...) {
        reportError({}, std::current_exception(), ErrorCode::OPEN);
    }
}

void FileHandler::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ioFailure(files_[0].string(), errno);
        written_ += n;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void FileHandler::closeOutput() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw ioFailure(files_[0].string(), errno);
}

void FileHandler::publish(const LogRecord& record) {
    std::lock_guard lock(mutex_);
    if (!hasOutput() || !isLoggable(record)) return;
    publishLocked(record);
    flushLocked();
    // The record that reaches the limit stays in the old file.
    if (limit_ > 0 && written_ >= limit_) rotate(false);
}

void FileHandler::close() {
    std::lock_guard lock(mutex_);
    closeLocked();
    releaseLock();
}

}  // namespace platform::logging
