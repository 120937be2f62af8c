#pragma once
// A credential store held in memory, for tests: items live as long as the store, and each operation
// can be told to fail with a given cause.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "backend/credential_store.hpp"

namespace kelozarne::backend {

class MemoryStore final : public CredentialStore {
 public:
  enum class Operation { Open, Read, Write, Remove };

  // From now on `operation` fails with a CredentialStoreError::Kind::Failure carrying `cause`.
  void fail(Operation operation, std::string cause);
  void heal(Operation operation);

  // The stored secret, bypassing failures.
  std::optional<std::string> secret(const std::string& service, const std::string& account) const;
  void put(const std::string& service, const std::string& account, std::string secret);

  std::expected<std::string, CredentialStoreError> read(const std::string& service,
                                                        const std::string& account) override;
  std::expected<void, CredentialStoreError> write(const std::string& service, const std::string& account,
                                                  const std::string& secret) override;
  std::expected<void, CredentialStoreError> remove(const std::string& service,
                                                   const std::string& account) override;

 protected:
  std::expected<void, CredentialStoreError> check_open(const std::string& service,
                                                       const std::string& account) override;

 private:
  std::optional<CredentialStoreError> failure(Operation operation) const;

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  std::map<Operation, std::string> failures_;
};

}  // namespace kelozarne::backend
