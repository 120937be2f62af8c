#pragma once
// The records of signing in and token renewal. MobileAuth and MobileLogin carry secrets: they have no
// printed form, and nothing here puts their values into a text.

#include <cstdint>
#include <string>
#include <string_view>

#include "zarne_core/records.hpp"

namespace zarne_core::mobile {

// The answer of sign-in and of token renewal; every field is required.
struct MobileAuth {
  User user;
  std::string session_id;
  std::string access_token;
  std::int64_t access_expires_at = 0;
  std::string refresh_token;
  std::int64_t session_expires_at = 0;
  bool operator==(const MobileAuth&) const = default;
};

enum class MobilePlatform { Ios, Android, Macos, Windows, Linux };

// The body of sign-in: the e-mail trimmed by the caller, the password as typed.
struct MobileLogin {
  std::string email;
  std::string password;
  std::string device_name;
  MobilePlatform platform = MobilePlatform::Macos;
  bool operator==(const MobileLogin&) const = default;
};

// The body of token renewal.
struct MobileRefresh {
  std::string refresh_token;
  bool operator==(const MobileRefresh&) const = default;
};

}  // namespace zarne_core::mobile

template <>
struct zarne_core::Variants<zarne_core::mobile::MobilePlatform> {
  static constexpr std::string_view names[] = {"ios", "android", "macos", "windows", "linux"};
};

template <>
struct zarne_core::Record<zarne_core::mobile::MobileAuth> {
  using T = mobile::MobileAuth;
  static constexpr std::string_view name = "MobileAuth";
  static constexpr FieldRule fields[] = {
      field<&T::user>("user"),
      field<&T::session_id>("session_id"),
      field<&T::access_token>("access_token"),
      field<&T::access_expires_at>("access_expires_at"),
      field<&T::refresh_token>("refresh_token"),
      field<&T::session_expires_at>("session_expires_at"),
  };
};

template <>
struct zarne_core::Record<zarne_core::mobile::MobileLogin> {
  using T = mobile::MobileLogin;
  static constexpr std::string_view name = "MobileLogin";
  static constexpr FieldRule fields[] = {
      field<&T::email>("email"),
      field<&T::password>("password"),
      field<&T::device_name>("device_name"),
      field<&T::platform>("platform"),
  };
};

template <>
struct zarne_core::Record<zarne_core::mobile::MobileRefresh> {
  using T = mobile::MobileRefresh;
  static constexpr std::string_view name = "MobileRefresh";
  static constexpr FieldRule fields[] = {
      field<&T::refresh_token>("refresh_token"),
  };
};
