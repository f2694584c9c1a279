// A rotating set of log files named by a pattern. Generation 0 is the file being written;
// at every open and whenever generation 0 reaches the size limit, each generation moves up by
// one (the oldest is dropped) and a new, empty generation 0 begins. A lock file beside
// generation 0 keeps two handlers, of this process or another, from sharing files: the second
// one takes the next unique number.
//
// Pattern: "%g" the generation, "%u" the unique number, "%%" a percent sign, "%t" and "%h"
// restart the path at the temporary or home directory, "/" separates directories. Without
// "%g" and with more than one file, "." and the generation are appended; without "%u" and
// with a unique number above 0, "." and that number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/logging/StreamHandler.h"

namespace platform::logging {

class FileHandler final : public StreamHandler {
  public:
    // How many unique numbers beyond 0 are tried before opening fails.
    static constexpr int MAX_LOCKS = 100;

    // Opens the files at once: lock, rotation, new generation 0. Level ALL, XML layout until
    // changed. Throws platform::lang::IllegalArgumentException without a message for a limit
    // below 0, a count below 1 or an empty pattern, and platform::lang::IOException when a file
    // or lock file cannot be created or no lock is free.
    FileHandler(std::string pattern, std::int32_t limit, std::int32_t count);
    ~FileHandler() override;

    void publish(const LogRecord& record) override;
    void close() override;

    // The file of each generation, 0 first.
    const std::vector<std::filesystem::path>& files() const noexcept { return files_; }
    const std::filesystem::path& lockFile() const noexcept { return lockFile_; }
    int uniqueNumber() const noexcept { return unique_; }

    // The file a pattern names for one generation and unique number (see above).
    static std::filesystem::path generate(std::string_view pattern, int count, int generation,
                                          int unique);

  protected:
    bool hasOutput() const override { return fd_ >= 0; }
    void write(std::string_view bytes) override;
    void closeOutput() override;

  private:
    void acquireLock();
    void releaseLock() noexcept;
    // Moves every generation up and opens a new generation 0; with mutex_ held.
    void rotate(bool initial);
    void openGeneration0();

    const std::string pattern_;
    const std::int64_t limit_;
    const int count_;
    int unique_ = -1;
    std::vector<std::filesystem::path> files_;
    std::filesystem::path lockFile_;
    int lockFd_ = -1;
    int fd_ = -1;
    std::int64_t written_ = 0;
};

}  // namespace platform::logging
