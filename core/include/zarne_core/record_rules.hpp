#pragma once
// Records as data: each record type lists its fields once, and one reader and one writer walk that list.
//
// How a module declares a record (for example the credential-store form of a session):
//
//   struct Stored {
//     std::string refresh_token;
//   };
//   template <>
//   struct zarne_core::Record<Stored> {
//     static constexpr std::string_view name = "Stored";  // used in "struct Stored" error texts
//     static constexpr FieldRule fields[] = {
//         field<&Stored::refresh_token>("refresh_token"),
//     };
//   };
//
// Then `from_json<Stored>(body)`, `to_json(stored)` and `append_query(query, stored)` work. Fields are listed
// in declared order, which is also the order of the array form, of the JSON writer and of the query writer.
//
// Member types: std::string, std::int64_t, std::int32_t, bool, std::optional<U>, std::vector<U>, another
// record, or an enumeration that specialises Variants (values 0..n-1 in the order of their wire texts).
// A std::optional member is optional (a missing key or null reads as none; the query writer leaves it out).
// `field<...>(key, with_default)` marks a member whose missing key reads as its default member value; it may
// only close the record (it may also be left off the end of the array form). Every other field is required.
//
// The specialisation must be visible before a record that holds it is declared; declare inner records first.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zarne_core/json_error.hpp"

namespace zarne_core {

struct TypeRules;

struct FieldRule {
  std::string_view key;
  const TypeRules* type;
  void* (*at)(void* record);
  const void* (*at_const)(const void* record);
  bool defaulted;
};

// Specialise with `name` and `fields` (see above).
template <class T>
struct Record;

// Specialise with `static constexpr std::string_view names[]`, the wire texts in the enumeration's order.
template <class E>
struct Variants;

// How one C++ type is read and written. Built by type_rules<T>; modules never fill it in by hand.
struct TypeRules {
  enum class Kind : std::uint8_t { text, i64, i32, boolean, optional, list, record, variant };
  Kind kind;
  const TypeRules* inner = nullptr;             // optional, list
  std::string_view name{};                      // record
  std::span<const FieldRule> fields{};          // record
  std::span<const std::string_view> names{};    // variant
  void* (*emplace)(void*) = nullptr;            // optional: set a fresh value; list: append one; returns it
  void (*reset)(void*) = nullptr;               // optional: set none
  const void* (*value)(const void*) = nullptr;  // optional: the value, or nullptr for none
  std::size_t (*size)(const void*) = nullptr;   // list
  const void* (*element)(const void*, std::size_t) = nullptr;  // list
  std::size_t (*load)(const void*) = nullptr;                  // variant: index of the value
  void (*store)(void*, std::size_t) = nullptr;                 // variant
};

template <class T>
struct is_optional : std::false_type {};
template <class U>
struct is_optional<std::optional<U>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class U, class A>
struct is_vector<std::vector<U, A>> : std::true_type {};

namespace detail {

template <class T>
consteval TypeRules make_rules();

}  // namespace detail

template <class T>
inline constexpr TypeRules type_rules = detail::make_rules<T>();

namespace detail {

template <class T>
consteval TypeRules make_rules() {
  using K = TypeRules::Kind;
  if constexpr (std::is_same_v<T, std::string>) {
    return {.kind = K::text};
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return {.kind = K::i64};
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return {.kind = K::i32};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {.kind = K::boolean};
  } else if constexpr (is_optional<T>::value) {
    using U = typename T::value_type;
    return {.kind = K::optional,
            .inner = &type_rules<U>,
            .emplace = [](void* p) -> void* { return &static_cast<T*>(p)->emplace(); },
            .reset = [](void* p) { static_cast<T*>(p)->reset(); },
            .value = [](const void* p) -> const void* {
              const auto& o = *static_cast<const T*>(p);
              return o ? &*o : nullptr;
            }};
  } else if constexpr (is_vector<T>::value) {
    using U = typename T::value_type;
    return {.kind = K::list,
            .inner = &type_rules<U>,
            .emplace = [](void* p) -> void* { return &static_cast<T*>(p)->emplace_back(); },
            .size = [](const void* p) { return static_cast<const T*>(p)->size(); },
            .element = [](const void* p, std::size_t i) -> const void* {
              return &(*static_cast<const T*>(p))[i];
            }};
  } else if constexpr (std::is_enum_v<T>) {
    return {.kind = K::variant,
            .names = Variants<T>::names,
            .load = [](const void* p) { return static_cast<std::size_t>(*static_cast<const T*>(p)); },
            .store = [](void* p, std::size_t i) { *static_cast<T*>(p) = static_cast<T>(i); }};
  } else {
    static_assert(std::size(Record<T>::fields) <= 64, "the reader keeps one bit per field");
    return {.kind = K::record, .name = Record<T>::name, .fields = Record<T>::fields};
  }
}

template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
  using Class = C;
  using Value = V;
};

std::expected<void, JsonError> read(std::string_view body, const TypeRules& rules, void* target);
void write_json(const TypeRules& rules, const void* value, std::string& out);
void write_query(const TypeRules& rules, const void* value, std::string& query);

}  // namespace detail

inline constexpr bool with_default = true;

template <auto Member>
constexpr FieldRule field(std::string_view key, bool defaulted = false) {
  using C = typename detail::MemberOf<decltype(Member)>::Class;
  using V = typename detail::MemberOf<decltype(Member)>::Value;
  return {key, &type_rules<V>, [](void* r) -> void* { return &(static_cast<C*>(r)->*Member); },
          [](const void* r) -> const void* { return &(static_cast<const C*>(r)->*Member); }, defaulted};
}

// Reads one whole body: exactly one JSON value, optionally surrounded by JSON white space. T is a record,
// a std::vector of records or a std::optional of a record (the body null is none).
template <class T>
std::expected<T, JsonError> from_json(std::string_view body) {
  T value{};
  if (auto read = detail::read(body, type_rules<T>, &value); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return value;
}

// Compact JSON: fields in declared order, no white space. Cannot fail.
template <class T>
std::string to_json(const T& value) {
  std::string out;
  detail::write_json(type_rules<T>, &value, out);
  return out;
}

// Appends the record's pairs, form-encoded, to a URL query ("&" first when the query is not empty). A field
// that is none leaves no trace. Only records of text, integer, boolean and enumeration fields have this form.
template <class T>
void append_query(std::string& query, const T& value) {
  detail::write_query(type_rules<T>, &value, query);
}

}  // namespace zarne_core
