#include "platform/selector/SelectionKey.h"

#include "platform/selector/ChannelExceptions.h"

namespace platform::selector {

void SelectionKey::interestOps(int ops) {
    auto owner = owner_.lock();
    if (!owner || !isValid()) throw CancelledKeyException();
    owner->changeInterest(*this, ops);
}

void SelectionKey::cancel() {
    if (auto owner = owner_.lock()) owner->cancelKey(*this);
    invalidate();
}

std::any SelectionKey::attachment() const {
    std::lock_guard lock(attachmentMutex_);
    return attachment_;
}

void SelectionKey::attach(std::any attachment) {
    std::lock_guard lock(attachmentMutex_);
    attachment_ = std::move(attachment);
}

}  // namespace platform::selector
