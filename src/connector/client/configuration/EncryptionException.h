// The failure of setting up, encrypting or decrypting with PasswordEncrypter; it always carries
// the underlying failure as its cause.
#pragma once

#include "platform/lang/Exceptions.h"

namespace connector::client::configuration {

using EncryptionException =
    platform::lang::Failure<"com.corvanta.connector.client.configuration.EncryptionException",
                            platform::lang::RuntimeException>;

}  // namespace connector::client::configuration
