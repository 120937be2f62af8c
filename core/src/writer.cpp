// The one JSON writer and the one query writer of every record.

#include <fmt/format.h>

#include <cassert>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "text_forms.hpp"
#include "zarne_core/record_rules.hpp"

namespace zarne_core::detail {
namespace {

using Kind = TypeRules::Kind;

void write_string(std::string_view text, std::string& out) {
  // RFC 8259 escaping; a byte sequence that is not UTF-8 becomes U+FFFD rather than failing the write.
  out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void write_json(const TypeRules& rules, const void* value, std::string& out) {
  switch (rules.kind) {
    case Kind::text:
      write_string(*static_cast<const std::string*>(value), out);
      return;
    case Kind::i64:
      fmt::format_to(std::back_inserter(out), "{}", *static_cast<const std::int64_t*>(value));
      return;
    case Kind::i32:
      fmt::format_to(std::back_inserter(out), "{}", *static_cast<const std::int32_t*>(value));
      return;
    case Kind::boolean:
      out += *static_cast<const bool*>(value) ? "true" : "false";
      return;
    case Kind::optional:
      if (const void* inner = rules.value(value)) {
        write_json(*rules.inner, inner, out);
      } else {
        out += "null";
      }
      return;
    case Kind::list: {
      out += '[';
      const std::size_t size = rules.size(value);
      for (std::size_t i = 0; i < size; ++i) {
        if (i > 0) {
          out += ',';
        }
        write_json(*rules.inner, rules.element(value, i), out);
      }
      out += ']';
      return;
    }
    case Kind::record: {
      out += '{';
      bool first = true;
      for (const FieldRule& field : rules.fields) {
        if (!first) {
          out += ',';
        }
        first = false;
        write_string(field.key, out);
        out += ':';
        write_json(*field.type, field.at_const(value), out);
      }
      out += '}';
      return;
    }
    case Kind::variant:
      write_string(rules.names[rules.load(value)], out);
      return;
  }
}

void write_query(const TypeRules& rules, const void* value, std::string& query) {
  assert(rules.kind == Kind::record && "only a record has a query form");
  for (const FieldRule& field : rules.fields) {
    const TypeRules* type = field.type;
    const void* field_value = field.at_const(value);
    if (type->kind == Kind::optional) {
      field_value = type->value(field_value);
      if (field_value == nullptr) {
        continue;
      }
      type = type->inner;
    }
    if (!query.empty()) {
      query += '&';
    }
    form_encode(field.key, query);
    query += '=';
    switch (type->kind) {
      case Kind::text:
        form_encode(*static_cast<const std::string*>(field_value), query);
        break;
      case Kind::variant:
        form_encode(type->names[type->load(field_value)], query);
        break;
      case Kind::i64:
      case Kind::i32:
      case Kind::boolean:
        write_json(*type, field_value, query);  // digits, "-", "true" and "false" need no encoding
        break;
      default:
        assert(false && "a query holds only text, integers, booleans and variants");
    }
  }
}

}  // namespace zarne_core::detail
