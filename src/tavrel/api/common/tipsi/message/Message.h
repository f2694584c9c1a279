// A TIPSI message: a header and the data bytes. A command carries a CommandHeader, an answer a
// ResponseHeader; the class itself accepts any header, as a value read from a stream may hold
// either, and getHeaderAs checks the kind where it matters.
#pragma once

#include <memory>
#include <string_view>

#include "platform/lang/Boxed.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Object.h"
#include "tavrel/api/common/tipsi/message/MessageHeader.h"

namespace tavrel::api::common::tipsi::message {

class Message final : public platform::lang::Object {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.tipsi.message.Message";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;
    // Both are stored as given (the array is not copied); either may be absent.
    Message(std::shared_ptr<const MessageHeader> header,
            std::shared_ptr<const platform::lang::ByteArray> data)
        : header_(std::move(header)), data_(std::move(data)) {}

    const std::shared_ptr<const MessageHeader>& getHeader() const noexcept { return header_; }
    // The header as H (nullptr when absent); ClassCastException when it is another kind.
    template <class H>
    std::shared_ptr<const H> getHeaderAs() const {
        return platform::lang::cast<H>(header_);
    }
    const std::shared_ptr<const platform::lang::ByteArray>& getData() const noexcept {
        return data_;
    }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // Equal headers and equal data bytes (content, not identity).
    bool equals(const platform::lang::Object& other) const override;
    // 961 + 31 * content hash of data + hash of header, absent counting 0.
    std::int32_t hashCode() const override;
    // "Message{header=<header's object text>, data=<upper-case hex>}"; absent parts show null.
    std::string toString() const override;

  private:
    std::shared_ptr<const MessageHeader> header_;
    std::shared_ptr<const platform::lang::ByteArray> data_;
};

}  // namespace tavrel::api::common::tipsi::message
