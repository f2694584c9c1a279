// The I/O thread of one WebSocket client and the context it runs. The thread ends once no
// work is left and the client has let go of it; whoever drops the last reference joins it.
// When that is the thread itself, it is joined by the next start() or at process exit; the
// exit waits a little for released threads that are still winding down.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace platform::websocket {

class IoRuntime {
  public:
    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    // Starts the thread, kept running until release().
    static std::shared_ptr<IoRuntime> start(std::string threadName);
    ~IoRuntime();
    IoRuntime(const IoRuntime&) = delete;
    IoRuntime& operator=(const IoRuntime&) = delete;

    boost::asio::io_context& context() noexcept { return io_; }
    // Keeps the thread running while the guard lives (a session holds one).
    WorkGuard keepRunning() { return boost::asio::make_work_guard(io_); }
    bool runningHere() const noexcept { return thread_.get_id() == std::this_thread::get_id(); }
    // Lets the thread end once the work left is done.
    void release();

  private:
    IoRuntime() = default;
    boost::asio::io_context io_{1};
    std::optional<WorkGuard> guard_;
    std::thread thread_;
};

}  // namespace platform::websocket
