// What a mapping may do while it creates its value: report issues.
#pragma once

#include "connector/client/configuration/tree/ProcessingIssue.h"

namespace connector::client::configuration::tree {

class CreationContext {
  public:
    virtual ~CreationContext() = default;
    // An issue placed at the mapped node and everything below it.
    virtual void report(ProcessingIssue::Description description) = 0;
    virtual void report(ProcessingIssue::Description description,
                        ProcessingIssue::Placement placement) = 0;
};

}  // namespace connector::client::configuration::tree
