/*
 * Turns an ErrorChain into the message-box line: client and credential-store errors get
 * user-facing wording, other errors their chain text, all cut by one_line.
 */
#include "backend/describe.hpp"

#include "backend/text.hpp"

namespace kelozarne::backend {
namespace {

std::string client_line(const zarne_client::Error& error) {
  if (const auto* api = error.get<zarne_client::Error::Api>()) {
    return api->message;
  }
  if (error.is<zarne_client::Error::Http>()) {
    return "Can't reach KeloZarne. Check your connection and try again.";
  }
  // Every client error that is neither Api nor Http lands here as the address error.
  return "The server address must use HTTPS (HTTP only on this computer).";
}

std::string full_text(const ErrorChain& error) {
  if (const auto* client = error.downcast<zarne_client::Error>()) {
    return client_line(*client);
  }
  if (error.downcast<CredentialStoreError>() != nullptr) {
    return "Couldn't use this computer's password storage. " + error.root_cause();
  }
  return error.text();
}

}  // namespace

std::string describe(const ErrorChain& error) {
  return one_line(full_text(error), line_length);
}

}  // namespace kelozarne::backend
