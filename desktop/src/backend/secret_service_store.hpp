#pragma once
// The credential store on the freedesktop Secret Service (libsecret, synchronous calls). Items carry
// the attributes "service" and "account", so `secret-tool lookup service S account A` finds them.

#include "backend/credential_store.hpp"

namespace kelozarne::backend {

class SecretServiceStore final : public CredentialStore {
 public:
  std::expected<std::string, CredentialStoreError> read(const std::string& service,
                                                        const std::string& account) override;
  std::expected<void, CredentialStoreError> write(const std::string& service, const std::string& account,
                                                  const std::string& secret) override;
  std::expected<void, CredentialStoreError> remove(const std::string& service,
                                                   const std::string& account) override;
};

}  // namespace kelozarne::backend
