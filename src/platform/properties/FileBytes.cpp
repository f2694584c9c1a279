#include "platform/properties/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/lang/Exceptions.h"

namespace platform::properties {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, std::string_view what, int error) {
    throw lang::IOException(file.string() + " (" + std::string(what) + ": " + std::strerror(error) +
                            ")");
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& file) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(file, "write failed", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::optional<std::string> FileBytes::read(const std::filesystem::path& file) {
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(file, "cannot open", errno);
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(file, "cannot read", errno);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

void FileBytes::replace(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path target = file;
    std::error_code ec;
    if (std::filesystem::is_symlink(file, ec)) {
        target = std::filesystem::canonical(file, ec);
        if (ec) fail(file, "cannot resolve link", ec.value());
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (!existed && errno != ENOENT) fail(target, "cannot inspect", errno);

    static std::atomic<unsigned> counter{0};
    const std::filesystem::path directory = target.parent_path();
    std::filesystem::path temporary;
    int raw = -1;
    for (int attempt = 0; raw < 0; ++attempt) {
        temporary = directory / ("." + target.filename().string() + ".tmp" +
                                 std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A new file gets the permissions the umask allows, as any newly created file would.
        raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && (errno != EEXIST || attempt == 100)) fail(target, "cannot create", errno);
    }
    Descriptor fd(raw);
    try {
        if (existed) {
            if (::fchmod(fd.get(), old.st_mode & 07777) != 0) fail(target, "cannot chmod", errno);
            // Only a privileged process may hand a file to another owner; otherwise the file
            // already belongs to this user and nothing is lost.
            [[maybe_unused]] const int ignored = ::fchown(fd.get(), old.st_uid, old.st_gid);
        }
        writeAll(fd.get(), bytes, target);
        if (::fsync(fd.get()) != 0) fail(target, "cannot sync", errno);
        if (::close(fd.release()) != 0) fail(target, "cannot close", errno);
        if (::rename(temporary.c_str(), target.c_str()) != 0) fail(target, "cannot rename", errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Make the rename itself durable; the content is already in place if this fails.
    Descriptor dir(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace platform::properties
