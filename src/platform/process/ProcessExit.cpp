#include "platform/process/ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/lang/Exceptions.h"
#include "platform/logging/LogManager.h"

namespace platform::process {

namespace {

struct Registry {
    std::mutex mutex;  // taken alone
    std::vector<std::pair<ProcessExit::HookId, ProcessExit::Hook>> hooks;
    ProcessExit::HookId nextId = 1;
    bool exiting = false;
    std::thread::id exitingThread;
};

// Never destroyed: exit() may run while other threads still register or remove hooks.
Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

[[noreturn]] void halt(int status) {
    logging::LogManager::closeHandlers();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

ProcessExit::HookId ProcessExit::addShutdownHook(Hook hook) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const HookId id = r.nextId++;
    if (!r.exiting) r.hooks.emplace_back(id, std::move(hook));
    return id;
}

bool ProcessExit::removeShutdownHook(HookId id) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.exiting) return false;
    return std::erase_if(r.hooks, [id](const auto& entry) { return entry.first == id; }) > 0;
}

void ProcessExit::exit(int status) {
    Registry& r = registry();
    std::vector<std::pair<HookId, Hook>> hooks;
    {
        std::unique_lock lock(r.mutex);
        if (r.exiting) {
            if (r.exitingThread == std::this_thread::get_id()) {
                lock.unlock();
                halt(status);
            }
            // The first caller ends the process; this thread waits for that.
            lock.unlock();
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
        r.exiting = true;
        r.exitingThread = std::this_thread::get_id();
        hooks = std::move(r.hooks);
        r.hooks.clear();
    }
    for (auto& [id, hook] : hooks) {
        try {
            hook();
        } catch (...) {
            std::fprintf(stderr, "Exception in shutdown hook: %s\n",
                         lang::describe(std::current_exception()).c_str());
        }
    }
    halt(status);
}

}  // namespace platform::process
