// How a parser or a mapping rejects its input. The mapper records it as a processing issue;
// it never reaches the user.
#pragma once

#include "platform/lang/Exceptions.h"

namespace connector::client::configuration::tree {

using ProcessingException =
    platform::lang::Failure<"com.corvanta.connector.client.configuration.tree.ProcessingException",
                            platform::lang::Exception>;

}  // namespace connector::client::configuration::tree
