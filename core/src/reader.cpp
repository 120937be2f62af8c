// The one reader of every record: nlohmann/json's event parser checks the syntax, and this handler walks the
// record rules on top of its events.
//
// A body that is not JSON is always reported as a syntax error: after the first record fault the handler
// stops filling values but lets the parser run to the end, and a later syntax fault replaces the record one.

#include <fmt/format.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "text_forms.hpp"
#include "zarne_core/record_rules.hpp"

namespace zarne_core::detail {
namespace {

using Kind = TypeRules::Kind;

// Remembers how far the lexer has read, so that every fault can name its line and column.
struct TrackedIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // The byte the lexer is at; only this pointer takes part in equality, so an iterator equals the
  // end iterator once the lexer reaches it.
  const char* at = nullptr;
  // Shared with read() and the Reader: every copy of the iterator writes its new position there,
  // so fault texts always see the lexer's latest byte.
  const char** furthest = nullptr;

  reference operator*() const { return *at; }
  // Advances and publishes the new position; a fault's column counts the bytes consumed so far on
  // its line.
  TrackedIterator& operator++() {
    *furthest = ++at;
    return *this;
  }
  TrackedIterator operator++(int) {
    auto before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedIterator& other) const { return at == other.at; }
};

// One scalar event of the parser.
struct Scalar {
  // Only the member that matches type is set; the others keep their zero defaults.
  enum class Type { null, boolean, integer, unsigned_integer, floating, string } type;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double floating = 0;
  // Points at the parser's own string, so store() can move the text out instead of copying it.
  std::string* string = nullptr;

  // What was found; `withhold` leaves a string's contents out (it may be a secret).
  std::string found(bool withhold) const {
    switch (type) {
      case Type::null:
        return "null";
      case Type::boolean:
        return fmt::format("boolean `{}`", boolean);
      case Type::integer:
        return fmt::format("integer `{}`", integer);
      case Type::unsigned_integer:
        // Unsigned events get the same wording as signed ones.
        return fmt::format("integer `{}`", unsigned_integer);
      case Type::floating:
        // float_text writes the value with no exponent, so 1e20 shows as 100000000000000000000.0.
        return fmt::format("floating point `{}`", float_text(floating));
      case Type::string:
        return withhold ? "string (withheld)" : fmt::format("string {}", quoted_text(*string));
    }
    return {};
  }
};

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

// Lists the names in rule order: for Role and the text boss this gives "unknown variant boss,
// expected one of owner, manager, worker", with the text replaced by (withheld) when asked.
std::string unknown_variant(std::string_view text, std::span<const std::string_view> names, bool withhold) {
  std::string expected = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
  }
  return fmt::format("unknown variant `{}`, expected {}", withhold ? "(withheld)" : text, expected);
}

// The expected-type phrase for the final invalid-type message; kinds without a phrase here give an
// empty text.
std::string_view scalar_expected(const TypeRules& rules) {
  switch (rules.kind) {
    case Kind::text:
      return "a string";
    case Kind::i64:
      return "i64";
    case Kind::i32:
      return "i32";
    case Kind::boolean:
      return "a boolean";
    case Kind::list:
      return "a sequence";
    default:
      return {};
  }
}

// The text with the line and column of the last byte read.
JsonError located(std::string_view body, const char* furthest, JsonError::Kind kind, std::string_view text,
                  std::optional<std::string_view> withheld = std::nullopt) {
  const std::string_view read = body.substr(0, std::size_t(furthest - body.data()));
  const std::size_t line_start = read.rfind('\n');
  const std::size_t line = 1 + std::size_t(std::count(read.begin(), read.end(), '\n'));
  const std::size_t column =
      line_start == std::string_view::npos ? read.size() : read.size() - line_start - 1;
  const auto position = fmt::format(" at line {} column {}", line, column);
  // The third text is the form without body strings; when none is given it matches the second.
  return {kind, fmt::format("{}{}", text, position), fmt::format("{}{}", withheld.value_or(text), position)};
}

class Reader {
 public:
  // furthest is held by reference to read()'s local pointer; top_ makes the whole body fill
  // target.
  Reader(std::string_view body, const TypeRules& rules, void* target, const char* const& furthest)
      : body_(body), top_{&rules, target, Slot::How::fill}, furthest_(furthest) {}

  // Empty after a clean parse; otherwise the last fault set, since parse_error overwrites a record
  // fault.
  std::optional<JsonError> fault;

  // ---- nlohmann/json event interface ----

  bool null() { return scalar({.type = Scalar::Type::null}); }
  bool boolean(bool value) { return scalar({.type = Scalar::Type::boolean, .boolean = value}); }
  bool number_integer(std::int64_t value) {
    return scalar({.type = Scalar::Type::integer, .integer = value});
  }
  bool number_unsigned(std::uint64_t value) {
    return scalar({.type = Scalar::Type::unsigned_integer, .unsigned_integer = value});
  }
  bool number_float(double value, const std::string&) {
    return scalar({.type = Scalar::Type::floating, .floating = value});
  }
  bool string(std::string& value) { return scalar({.type = Scalar::Type::string, .string = &value}); }
  // JSON text carries no binary values; the event is accepted and ignored.
  bool binary(nlohmann::json::binary_t&) { return true; }

  // The size hint is not used; open() decides whether the current slot accepts a map or a
  // sequence.
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // In an object the key picks where the next value goes: a known key claims its field's bit and
  // target, an unknown one marks the value for skipping, and in a variant it names the
  // alternative.
  bool key(std::string& key) {
    if (ignoring()) {
      return true;
    }
    Frame& frame = stack_.back();
    if (frame.mode == Frame::Mode::variant) {
      // A variant object has exactly one key; {"owner": null, "worker": null} fails here at the
      // second key.
      if (frame.count++ > 0) {
        return fail("expected value");
      }
      const auto& names = frame.rules->names;
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == key) {
          frame.rules->store(frame.target, i);
          // Only null may follow the name, so {"owner": 1} fails with "invalid type: integer 1,
          // expected unit".
          frame.pending = {nullptr, nullptr, Slot::How::unit};
          return true;
        }
      }
      return fail([&](bool withhold) { return unknown_variant(key, names, withhold); });
    }
    const auto& fields = frame.rules->fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key == key) {
        // Bit i of the seen mask stands for field i, so a record can have at most 64 fields.
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (frame.seen & bit) {
          return fail(fmt::format("duplicate field `{}`", key));
        }
        frame.seen |= bit;
        frame.pending = {fields[i].type, fields[i].at(frame.target), Slot::How::fill};
        return true;
      }
    }
    // An unknown key is not a fault; its value, however deeply nested, is passed over.
    frame.pending = {nullptr, nullptr, Slot::How::skip};
    return true;
  }

  // Returning false stops the parser, so this is the last fault set.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    const std::string_view what = error.what();
    // finished_ means the top-level value already ended, so this fault is extra text, as in "{}
    // x".
    if (finished_) {
      fault = located(body_, furthest_, JsonError::Kind::syntax, "trailing characters");
    } else if (what.find("unexpected end of input") != std::string_view::npos ||
               what.find("missing closing quote") != std::string_view::npos) {
      fault = located(body_, furthest_, JsonError::Kind::eof, "EOF while parsing a value");
    } else {
      fault = located(body_, furthest_, JsonError::Kind::syntax, syntax_text(what));
    }
    return false;
  }

 private:
  struct Slot {
    enum class How { fill, skip, unit } how;  // unit: the null after a variant's key
    const TypeRules* rules = nullptr;
    void* target = nullptr;
    Slot() = default;
    Slot(const TypeRules* r, void* t, How h) : how(h), rules(r), target(t) {}
  };

  struct Frame {
    // object and array are a record read by key or by position, list is a sequence of one element
    // type, variant is a one-key object.
    enum class Mode { object, array, list, variant } mode;
    const TypeRules* rules;
    void* target;
    std::uint64_t seen = 0;  // object: the fields read so far
    std::size_t count = 0;   // array: the next field; variant: members read
    Slot pending{};          // object and variant: where the value after the last key goes
  };

  // While this holds, events only keep depth_, skip_depth_ and finished_ up to date.
  bool ignoring() const { return failed_ || skip_depth_ > 0; }

  // Where the next value goes, or nothing after a fault.
  std::optional<Slot> next_slot() {
    if (stack_.empty()) {
      return top_;
    }
    Frame& frame = stack_.back();
    switch (frame.mode) {
      case Frame::Mode::object:
      case Frame::Mode::variant:
        return frame.pending;
      case Frame::Mode::array: {
        // The array has more elements than the record has fields, as with four elements for a
        // three-field record.
        if (frame.count == frame.rules->fields.size()) {
          fail("trailing characters");
          return std::nullopt;
        }
        const FieldRule& field = frame.rules->fields[frame.count++];
        return Slot{field.type, field.at(frame.target), Slot::How::fill};
      }
      case Frame::Mode::list:
        // Each element gets a new place from the list's emplace and is filled there.
        return Slot{frame.rules->inner, frame.rules->emplace(frame.target), Slot::How::fill};
    }
    return std::nullopt;
  }

  bool scalar(Scalar value) {
    // A scalar at depth 0 is the whole body, so anything after it counts as trailing characters.
    if (depth_ == 0) {
      finished_ = true;
    }
    if (ignoring()) {
      return true;
    }
    const auto slot = next_slot();
    // No slot means a fault was just recorded; skip means the value belongs to an unknown key.
    if (!slot || slot->how == Slot::How::skip) {
      return true;
    }
    if (slot->how == Slot::How::unit) {
      return value.type == Scalar::Type::null
                 ? true
                 : fail([&](bool withhold) { return invalid_type(value.found(withhold), "unit"); });
    }
    return store(*slot->rules, slot->target, value);
  }

  // Writes value into target when its type fits rules.kind; a mismatch breaks out to the
  // invalid-type message at the end.
  bool store(const TypeRules& rules, void* target, Scalar& value) {
    using T = Scalar::Type;
    switch (rules.kind) {
      case Kind::text:
        if (value.type != T::string) {
          break;
        }
        *static_cast<std::string*>(target) = std::move(*value.string);
        return true;
      case Kind::i64:
        if (value.type == T::integer) {
          *static_cast<std::int64_t*>(target) = value.integer;
          return true;
        }
        if (value.type == T::unsigned_integer) {
          // Values above 9223372036854775807 arrive through the unsigned event and are refused
          // rather than wrapped.
          if (value.unsigned_integer > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            return fail(invalid_value(value.found(false), "i64"));
          }
          *static_cast<std::int64_t*>(target) = std::int64_t(value.unsigned_integer);
          return true;
        }
        break;
      case Kind::i32: {
        constexpr auto low = std::numeric_limits<std::int32_t>::min();
        constexpr auto high = std::numeric_limits<std::int32_t>::max();
        if (value.type == T::integer || value.type == T::unsigned_integer) {
          // Signed values are checked at both ends, unsigned ones only at the top; -2147483649 and
          // 2147483648 both fail.
          const bool fits = value.type == T::integer ? value.integer >= low && value.integer <= high
                                                     : value.unsigned_integer <= std::uint64_t(high);
          if (!fits) {
            return fail(invalid_value(value.found(false), "i32"));
          }
          *static_cast<std::int32_t*>(target) =
              std::int32_t(value.type == T::integer ? value.integer : std::int64_t(value.unsigned_integer));
          return true;
        }
        break;
      }
      case Kind::boolean:
        if (value.type != T::boolean) {
          break;
        }
        *static_cast<bool*>(target) = value.boolean;
        return true;
      case Kind::optional:
        if (value.type == T::null) {
          // null clears the optional; any other value fills its inner type, so a present value
          // meets the same type rules.
          rules.reset(target);
          return true;
        }
        return store(*rules.inner, rules.emplace(target), value);
      case Kind::list:
        break;
      case Kind::record:
        // A scalar in place of a record: 5 for a nested TimeSession gives "invalid type: integer
        // 5, expected struct TimeSession".
        return fail([&](bool withhold) {
          return invalid_type(value.found(withhold), fmt::format("struct {}", rules.name));
        });
      case Kind::variant:
        // In scalar form a variant must be its name as a string; a number, boolean or null fails
        // here.
        if (value.type != T::string) {
          return fail("expected value");
        }
        for (std::size_t i = 0; i < rules.names.size(); ++i) {
          if (rules.names[i] == *value.string) {
            rules.store(target, i);
            return true;
          }
        }
        return fail([&](bool withhold) { return unknown_variant(*value.string, rules.names, withhold); });
    }
    // Reached by every type mismatch above and by any scalar where a list is expected.
    return fail([&](bool withhold) { return invalid_type(value.found(withhold), scalar_expected(rules)); });
  }

  bool open(bool object) {
    // Counted even in ignored parts, so close() can tell when the top-level value ends.
    ++depth_;
    if (ignoring()) {
      // Inside a skipped value this goes one level deeper; after a fault skip_depth_ stays 0 and
      // failed_ alone keeps events ignored.
      skip_depth_ += skip_depth_ > 0 ? 1 : 0;
      return true;
    }
    const auto slot = next_slot();
    if (!slot) {
      return true;
    }
    if (slot->how == Slot::How::skip) {
      // The whole object or array under an unknown key is skipped; close() counts skip_depth_ back
      // down to 0.
      skip_depth_ = 1;
      return true;
    }
    const std::string_view found = object ? "map" : "sequence";
    if (slot->how == Slot::How::unit) {
      return fail(invalid_type(found, "unit"));
    }
    const TypeRules* rules = slot->rules;
    void* target = slot->target;
    // An optional holding a record, list or variant is made present before its inner frame opens,
    // so an object or array always fills it.
    if (rules->kind == Kind::optional) {
      target = rules->emplace(target);
      rules = rules->inner;
    }
    switch (rules->kind) {
      case Kind::record:
        stack_.push_back({object ? Frame::Mode::object : Frame::Mode::array, rules, target});
        return true;
      case Kind::list:
        if (object) {
          break;
        }
        stack_.push_back({Frame::Mode::list, rules, target});
        return true;
      case Kind::variant:
        // A variant accepts only a one-key object or a name string; a sequence fails.
        if (!object) {
          return fail("expected value");
        }
        stack_.push_back({Frame::Mode::variant, rules, target});
        return true;
      default:
        break;
    }
    // An object for a list, or any structure for a scalar kind: [1] for an i64 gives "invalid
    // type: sequence, expected i64".
    return fail(invalid_type(found, scalar_expected(*rules)));
  }

  bool close() {
    if (--depth_ == 0) {
      finished_ = true;
    }
    // Skipped levels pushed no frame, so there is nothing to pop.
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    // After a fault open() pushes no frames, so none is popped.
    if (failed_) {
      return true;
    }
    const Frame frame = stack_.back();
    stack_.pop_back();
    const auto& fields = frame.rules->fields;
    switch (frame.mode) {
      case Frame::Mode::object:
        for (std::size_t i = 0; i < fields.size(); ++i) {
          const bool seen = frame.seen & (std::uint64_t{1} << i);
          // A missing optional keeps its current state and a missing defaulted field its initial
          // value; any other missing key fails, the first in field order being reported.
          if (!seen && fields[i].type->kind != Kind::optional && !fields[i].defaulted) {
            return fail(fmt::format("missing field `{}`", fields[i].key));
          }
        }
        return true;
      case Frame::Mode::array:
        // The positional form may stop early only where every remaining field is defaulted; being
        // optional is not enough here.
        for (std::size_t i = frame.count; i < fields.size(); ++i) {
          if (!fields[i].defaulted) {
            return fail(fmt::format("invalid length {}, expected struct {} with {} elements", frame.count,
                                    frame.rules->name, fields.size()));
          }
        }
        return true;
      case Frame::Mode::variant:
        // {} names no alternative and fails; a second key has already failed in key().
        return frame.count == 1 ? true : fail("expected value");
      case Frame::Mode::list:
        return true;
    }
    return true;
  }

  // Records the first record fault; the parser goes on so that a syntax fault further on still wins.
  bool fail(std::string_view text) {
    return fail([&](bool) { return std::string(text); });
  }
  // `text(withhold)` gives the fault's text with or without the string values read from the body.
  template <class Text>
  requires std::invocable<Text, bool>
  bool fail(Text text) {
    // The text is built twice, in full and with body strings withheld; failed_ then turns later
    // events into no-ops apart from the counters.
    fault = located(body_, furthest_, JsonError::Kind::data, text(false), text(true));
    failed_ = true;
    return true;
  }

  // nlohmann/json's text without its prefix and without the token it last read, which may hold any part of
  // the body (a token, for one).
  static std::string syntax_text(std::string_view what) {
    // A message ending in ": syntax error while parsing value - invalid literal; last read: 'tru'"
    // becomes "syntax error while parsing value - invalid literal".
    if (const auto at = what.find("syntax error"); at != std::string_view::npos) {
      what.remove_prefix(at);
    } else if (const auto colon = what.find(": "); colon != std::string_view::npos) {
      what.remove_prefix(colon + 2);
    }
    if (const auto token = what.find("; last read: '"); token != std::string_view::npos) {
      what = what.substr(0, token);
    }
    return std::string(what);
  }

  std::string_view body_;
  Slot top_;
  const char* const& furthest_;
  // One frame per open record, list or variant whose values are being filled.
  std::vector<Frame> stack_;
  std::size_t depth_ = 0;       // JSON nesting, whatever the record state
  std::size_t skip_depth_ = 0;  // nesting inside a value that is skipped
  bool finished_ = false;       // the top-level value is complete
  bool failed_ = false;         // a record fault is recorded; only the syntax is still checked
};

}  // namespace

// On success target holds the body's values; on a fault it may already hold the values stored
// before the fault.
std::expected<void, JsonError> read(std::string_view body, const TypeRules& rules, void* target) {
  // nlohmann/json takes a NUL byte for the end of the input; in JSON it is never allowed outside an escape.
  if (const auto nul = body.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(
        located(body, body.data() + nul + 1, JsonError::Kind::syntax, "unexpected NUL byte"));
  }
  // nlohmann/json skips a byte-order mark before the value, but only white space may surround the value.
  if (body.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(located(body, body.data() + 1, JsonError::Kind::syntax, "expected value"));
  }
  // Shared by both iterators and the reader, and it lives until sax_parse returns.
  const char* furthest = body.data();
  Reader reader(body, rules, target, furthest);
  const TrackedIterator first{body.data(), &furthest};
  const TrackedIterator last{body.data() + body.size(), &furthest};
  // The parse result is not used: any fault, syntax or record, is left in reader.fault.
  nlohmann::json::sax_parse(first, last, &reader);
  if (reader.fault) {
    return std::unexpected(std::move(*reader.fault));
  }
  return {};
}

}  // namespace zarne_core::detail
