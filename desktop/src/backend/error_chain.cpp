#include "backend/error_chain.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace kelozarne::backend {
namespace {

// The innermost error's own text followed by its causes.
struct OwnElements {
  std::vector<std::string>& out;

  void operator()(const zarne_client::Error& e) const {
    out.push_back(e.text());
    if (auto source = e.source()) {
      out.push_back(std::move(*source));
    }
  }
  void operator()(const CredentialStoreError& e) const {
    if (e.no_item()) {
      out.emplace_back("no matching item in the credential store");
      return;
    }
    out.emplace_back("credential store failure");
    if (!e.cause.empty()) {
      out.push_back(e.cause);
    }
  }
  // The only JSON read into a chain is the stored secret: its text must not quote a string from it.
  void operator()(const zarne_core::JsonError& e) const { out.push_back(e.withheld_message()); }
  void operator()(const CaptureError& e) const { out.push_back(e.text); }
  void operator()(const EncodingError& e) const { out.push_back(e.text); }
  void operator()(const SessionEnded&) const { out.emplace_back("the session has been signed out"); }
  void operator()(const PlainMessage& e) const { out.push_back(e.text); }
};

}  // namespace

std::vector<std::string> ErrorChain::elements() const {
  std::vector<std::string> out = contexts_;
  std::visit(OwnElements{out}, innermost_);
  return out;
}

std::string ErrorChain::root_cause() const {
  return elements().back();
}

std::string ErrorChain::text() const {
  return fmt::format("{}", fmt::join(elements(), ": "));
}

}  // namespace kelozarne::backend
