// libsecret pulls in the glib headers, which clash with Qt's keywords: this file includes no Qt.
#include "backend/secret_service_store.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>

namespace kelozarne::backend {
namespace {

// DONT_MATCH_NAME: items are found by their attributes alone, as other Secret Service tools do.
const SecretSchema SCHEMA = {"com.kelozarne.desktop.Session",
                             SECRET_SCHEMA_DONT_MATCH_NAME,
                             {
                                 {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                             },
                             0,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr};

// Frees a GError a libsecret call set; the unique_ptr skips the deleter when the pointer stays
// null, so calls that succeed need no extra check.
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct SecretFree {
  void operator()(gchar* secret) const { secret_password_free(secret); }  // wipes before freeing
};
using SecretPtr = std::unique_ptr<gchar, SecretFree>;

// Maps a GError to a Failure with its message. A null error, as when a store call returns FALSE
// without setting one, still yields a Failure, reading "unknown failure".
CredentialStoreError failure(const ErrorPtr& error) {
  return CredentialStoreError{CredentialStoreError::Kind::Failure,
                              error ? std::string(error->message) : std::string("unknown failure")};
}

// NoItem carries no message; the session code treats it as "nothing stored" when reading and as
// "already gone" when deleting.
CredentialStoreError no_item() {
  return CredentialStoreError{CredentialStoreError::Kind::NoItem, {}};
}

}  // namespace

// Items match on the "service" and "account" attributes alone, because of the schema's
// DONT_MATCH_NAME flag.
std::expected<std::string, CredentialStoreError> SecretServiceStore::read(const std::string& service,
                                                                          const std::string& account) {
  GError* raw_error = nullptr;
  SecretPtr secret(secret_password_lookup_sync(&SCHEMA, nullptr, &raw_error, "service", service.c_str(),
                                               "account", account.c_str(), nullptr));
  // Wrapped at once so the error is freed on every return below.
  ErrorPtr error(raw_error);
  // A set error is checked before the secret, so a failed lookup is reported as Failure, never as
  // NoItem.
  if (error) {
    return std::unexpected(failure(error));
  }
  // No error and no secret means no item matched.
  if (!secret) {
    return std::unexpected(no_item());
  }
  // Copied out before the SecretPtr wipes and frees the buffer at return.
  return std::string(secret.get());
}

std::expected<void, CredentialStoreError> SecretServiceStore::write(const std::string& service,
                                                                    const std::string& account,
                                                                    const std::string& secret) {
  const std::string label = fmt::format("KeloZarne sign-in for {}", account);
  GError* raw_error = nullptr;
  // The item goes into the default collection under a label naming the account, with the same two
  // attributes that read and remove match on.
  const gboolean stored =
      secret_password_store_sync(&SCHEMA, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                 &raw_error, "service", service.c_str(), "account", account.c_str(), nullptr);
  ErrorPtr error(raw_error);
  // Success is judged by the return value, not the error; failure() covers a FALSE with no error
  // set.
  if (!stored) {
    return std::unexpected(failure(error));
  }
  return {};
}

std::expected<void, CredentialStoreError> SecretServiceStore::remove(const std::string& service,
                                                                     const std::string& account) {
  GError* raw_error = nullptr;
  const gboolean removed = secret_password_clear_sync(&SCHEMA, nullptr, &raw_error, "service",
                                                      service.c_str(), "account", account.c_str(), nullptr);
  ErrorPtr error(raw_error);
  if (error) {
    return std::unexpected(failure(error));
  }
  // FALSE with no error means nothing matched; forget() in session.cpp counts that NoItem as
  // success.
  if (!removed) {
    return std::unexpected(no_item());
  }
  return {};
}

}  // namespace kelozarne::backend
