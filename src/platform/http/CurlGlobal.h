// libcurl's process-wide set-up, done once before the first client exists and never undone
// (threads may still be sending while the process exits).
#pragma once

namespace platform::http {

// Initialises libcurl and ignores SIGPIPE for the whole process: a write to a peer that has
// closed must come back as an error, not end the agent. Safe to call from any thread, often.
void ensureCurlInitialised();

}  // namespace platform::http
