#include "backend/describe.hpp"

namespace kelozarne::backend {

std::string describe(const ErrorChain& error) {
  if (error.downcast<CredentialStoreError>() != nullptr) {
    return "Couldn't use this computer's password storage. " + error.root_cause();
  }
  return error.text();
}

}  // namespace kelozarne::backend
