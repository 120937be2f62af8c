#pragma once
// describe: the one line the window's message box shows for an error.

#include <string>

#include "backend/error_chain.hpp"

namespace kelozarne::backend {

// First matching rule wins:
//   a client error       its own wording: the service's message, or a fixed connection/address line
//   credential store     "Couldn't use this computer's password storage. " and the root cause;
//                        the context messages are not shown
//   anything else        the chain text, outermost first, joined by ": "
std::string describe(const ErrorChain& error);

}  // namespace kelozarne::backend
