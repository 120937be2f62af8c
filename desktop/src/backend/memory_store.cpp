/*
 * Implements the in-memory test store. Items live in a map keyed by service and account, and a
 * second map holds injected failures per operation. check_open, read, write and remove consult
 * that failure map before touching items, while secret and put reach the items directly. One mutex
 * guards both maps.
 */
#include "backend/memory_store.hpp"

namespace kelozarne::backend {

void MemoryStore::fail(Operation operation, std::string cause) {
  std::lock_guard lock(mutex_);
  // A second fail for the same operation replaces the earlier cause.
  failures_[operation] = std::move(cause);
}

void MemoryStore::heal(Operation operation) {
  std::lock_guard lock(mutex_);
  // Healing an operation that was never failed does nothing.
  failures_.erase(operation);
}

std::optional<std::string> MemoryStore::secret(const std::string& service, const std::string& account) const {
  std::lock_guard lock(mutex_);
  auto found = items_.find({service, account});
  if (found == items_.end()) {
    return std::nullopt;
  }
  return found->second;
}

void MemoryStore::put(const std::string& service, const std::string& account, std::string secret) {
  std::lock_guard lock(mutex_);
  items_[{service, account}] = std::move(secret);
}

// Takes no lock because every caller already holds mutex_, and relocking a std::mutex from the
// same thread is undefined.
std::optional<CredentialStoreError> MemoryStore::failure(Operation operation) const {
  auto found = failures_.find(operation);
  if (found == failures_.end()) {
    return std::nullopt;
  }
  return CredentialStoreError{CredentialStoreError::Kind::Failure, found->second};
}

std::expected<void, CredentialStoreError> MemoryStore::check_open(const std::string&, const std::string&) {
  std::lock_guard lock(mutex_);
  // This makes CredentialStore::open fail before any item is built.
  if (auto error = failure(Operation::Open)) {
    return std::unexpected(std::move(*error));
  }
  return {};
}

std::expected<std::string, CredentialStoreError> MemoryStore::read(const std::string& service,
                                                                   const std::string& account) {
  std::lock_guard lock(mutex_);
  // An injected failure wins over a missing item: with Read failing, an absent item reports
  // Failure, not NoItem.
  if (auto error = failure(Operation::Read)) {
    return std::unexpected(std::move(*error));
  }
  auto found = items_.find({service, account});
  if (found == items_.end()) {
    return std::unexpected(CredentialStoreError{CredentialStoreError::Kind::NoItem, {}});
  }
  return found->second;
}

std::expected<void, CredentialStoreError> MemoryStore::write(const std::string& service,
                                                             const std::string& account,
                                                             const std::string& secret) {
  std::lock_guard lock(mutex_);
  if (auto error = failure(Operation::Write)) {
    return std::unexpected(std::move(*error));
  }
  items_[{service, account}] = secret;
  return {};
}

std::expected<void, CredentialStoreError> MemoryStore::remove(const std::string& service,
                                                              const std::string& account) {
  std::lock_guard lock(mutex_);
  if (auto error = failure(Operation::Remove)) {
    return std::unexpected(std::move(*error));
  }
  // erase returns how many entries it removed, so 0 means there was no such item and gives NoItem.
  if (items_.erase({service, account}) == 0) {
    return std::unexpected(CredentialStoreError{CredentialStoreError::Kind::NoItem, {}});
  }
  return {};
}

}  // namespace kelozarne::backend
