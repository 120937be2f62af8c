#pragma once
// describe: the one line the window's message box shows for an error.

#include <cstddef>
#include <string>

#include "backend/error_chain.hpp"

namespace kelozarne::backend {

// The most characters the line holds: a few lines of the message box, which sits above the timer.
inline constexpr std::size_t line_length = 160;

// One line (see one_line) of at most line_length characters. First matching rule wins:
//   a client error       its own wording: the service's message, or a fixed connection/address line
//   credential store     "Couldn't use this computer's password storage. " and the root cause;
//                        the context messages are not shown
//   anything else        the chain text, outermost first, joined by ": "
std::string describe(const ErrorChain& error);

}  // namespace kelozarne::backend
