/*
 * Gives CredentialStore its non-virtual open, which validates the name through check_open and
 * returns a CredentialItem bound to the store. The item's read, write and remove forward its
 * service and account to the store's virtual calls.
 */
#include "backend/credential_store.hpp"

namespace kelozarne::backend {

std::expected<std::string, CredentialStoreError> CredentialItem::read() const {
  return store_->read(service_, account_);
}

std::expected<void, CredentialStoreError> CredentialItem::write(const std::string& secret) const {
  return store_->write(service_, account_, secret);
}

std::expected<void, CredentialStoreError> CredentialItem::remove() const {
  return store_->remove(service_, account_);
}

std::expected<CredentialItem, CredentialStoreError> CredentialStore::open(std::string service,
                                                                          std::string account) {
  if (auto checked = check_open(service, account); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // shared_from_this lets the item keep the store alive, so the store itself must already be owned
  // by a std::shared_ptr.
  return CredentialItem(shared_from_this(), std::move(service), std::move(account));
}

std::expected<void, CredentialStoreError> CredentialStore::check_open(const std::string&,
                                                                      const std::string&) {
  return {};
}

}  // namespace kelozarne::backend
