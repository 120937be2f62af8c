#pragma once
// The system credential store, seen as items named by a service and an account, each holding one
// secret text. Calls are synchronous and may block (D-Bus): call them from the blocking pool.
// Implementations are safe to call from any thread.

#include <expected>
#include <memory>
#include <string>

#include "backend/error_chain.hpp"

namespace kelozarne::backend {

class CredentialStore;

// One item of a store, by service and account. It need not exist yet.
class CredentialItem {
 public:
  CredentialItem(std::shared_ptr<CredentialStore> store, std::string service, std::string account)
      : store_(std::move(store)), service_(std::move(service)), account_(std::move(account)) {}

  // The secret; CredentialStoreError::Kind::NoItem when there is no such item.
  std::expected<std::string, CredentialStoreError> read() const;
  // Creates the item or replaces its secret.
  std::expected<void, CredentialStoreError> write(const std::string& secret) const;
  // NoItem when there was nothing to delete.
  std::expected<void, CredentialStoreError> remove() const;

  const std::string& service() const { return service_; }
  const std::string& account() const { return account_; }

 private:
  std::shared_ptr<CredentialStore> store_;
  std::string service_;
  std::string account_;
};

class CredentialStore : public std::enable_shared_from_this<CredentialStore> {
 public:
  virtual ~CredentialStore() = default;

  std::expected<CredentialItem, CredentialStoreError> open(std::string service, std::string account);

  virtual std::expected<std::string, CredentialStoreError> read(const std::string& service,
                                                                const std::string& account) = 0;
  virtual std::expected<void, CredentialStoreError> write(const std::string& service,
                                                          const std::string& account,
                                                          const std::string& secret) = 0;
  virtual std::expected<void, CredentialStoreError> remove(const std::string& service,
                                                           const std::string& account) = 0;

 protected:
  // Whether the store can name this item at all; the default accepts every name.
  virtual std::expected<void, CredentialStoreError> check_open(const std::string& service,
                                                               const std::string& account);
};

}  // namespace kelozarne::backend
