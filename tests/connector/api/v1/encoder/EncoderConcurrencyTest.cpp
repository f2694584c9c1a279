// The encoders keep no state: many threads encode and decode at once, each getting its own
// results.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "connector/api/v1/AgentCredentials.h"
#include "connector/api/v1/TaskResponse.h"
#include "connector/api/v1/TaskStateReferences.h"
#include "connector/api/v1/encoder/CredentialsEncoder.h"
#include "connector/api/v1/encoder/TaskResponseEncoder.h"

namespace {

namespace v1 = connector::api::v1;

TEST(EncoderConcurrency, SharedEncodersServeManyThreads) {
    const v1::encoder::TaskResponseEncoder frames;
    const v1::encoder::CredentialsEncoder credentials;
    std::vector<std::jthread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string id = "task-" + std::to_string(t) + "-" + std::to_string(i);
                auto response = std::make_shared<const v1::TaskResponse>(
                    id, i / 200.0, nullptr, v1::TaskStateReferences::RUNNING());
                auto back = frames.decode(frames.encode(response));
                if (back->getId() != id || back->getProgress() != i / 200.0) ++failures[t];
                auto c = std::make_shared<const v1::AgentCredentials>(id, "v", nullptr, nullptr);
                if (credentials.decode(credentials.encode(c))->getAuthToken() != id) ++failures[t];
            }
        });
    }
    threads.clear();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
