#include "app/jobs.hpp"

namespace kelozarne::app {

std::optional<std::uint16_t> api_status(const backend::ErrorChain& error) {
  const auto* client = error.downcast<zarne_client::Error>();
  return client ? client->status() : std::nullopt;
}

bool refused_for_good(const backend::ErrorChain& error) {
  const auto status = api_status(error);
  return status && (*status == 400 || *status == 403 || *status == 404 || *status == 409);
}

bool session_ended(const backend::ErrorChain& error) {
  return error.downcast<backend::SessionEnded>() != nullptr;
}

}  // namespace kelozarne::app
