// The outcome of mapping one tree: the value, absent when the mapping failed, and every issue
// in the order it was reported.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "connector/client/configuration/tree/ProcessingIssue.h"

namespace connector::client::configuration::tree {

template <class T>
class ProcessResult {
  public:
    // A present value.
    static ProcessResult of(T value, std::vector<ProcessingIssue> issues = {}) {
        return ProcessResult(std::optional<T>(std::move(value)), std::move(issues));
    }
    // An absent value.
    static ProcessResult of(std::vector<ProcessingIssue> issues) {
        return ProcessResult(std::nullopt, std::move(issues));
    }
    static ProcessResult of(std::optional<T> result, std::vector<ProcessingIssue> issues) {
        return ProcessResult(std::move(result), std::move(issues));
    }

    const std::optional<T>& getResult() const noexcept { return result_; }
    const std::vector<ProcessingIssue>& getIssues() const noexcept { return issues_; }
    bool hasFailed() const noexcept { return !result_.has_value(); }

  private:
    ProcessResult(std::optional<T> result, std::vector<ProcessingIssue> issues)
        : result_(std::move(result)), issues_(std::move(issues)) {}

    std::optional<T> result_;
    std::vector<ProcessingIssue> issues_;
};

}  // namespace connector::client::configuration::tree
