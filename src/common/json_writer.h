#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"

namespace dovo {

// Two layers: `JsonWriter` streams tokens straight into one string (what a
// report of many thousands of findings goes through without building a
// tree), and `JsonValue` is a small ordered tree for the short documents,
// which reads better and can be re-ordered (sorted keys) before writing.
// Both produce the same layout because the tree is written by the stream.

struct JsonError {
    std::string text;

    const std::string& message() const { return text; }
};

// Streaming writer: two-space indentation, one member or element per line,
// ": " after keys, "[]" and "{}" for empty containers, no trailing newline.
// The caller keeps the calls balanced; the first non-finite number is
// remembered and reported by `finish`.
class JsonWriter {
  public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The next value written is this member's value.
    JsonWriter& key(std::string_view name);

    JsonWriter& null();
    JsonWriter& boolean(bool value);
    JsonWriter& integer(int64_t value);
    JsonWriter& unsigned_integer(uint64_t value);
    JsonWriter& number(double value);
    JsonWriter& string(std::string_view value);

    // Room for `bytes` more of output, so that a large document is written
    // into one buffer instead of being copied each time it outgrows one.
    void reserve(size_t bytes);

    Result<std::string, JsonError> finish() &&;

  private:
    // An open container; `empty` until its first value is written.
    struct Frame {
        bool empty = true;
    };
    void before_value();
    void close(char bracket);

    std::string out_;
    std::vector<Frame> frames_;
    bool after_key_ = false;
    bool failed_ = false;
    std::string error_;
};

class JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;

// A JSON value; objects keep their members in insertion order.
class JsonValue {
  public:
    using Storage = std::variant<std::nullptr_t, bool, int64_t, uint64_t, double, std::string,
                                 JsonArray, JsonObject>;

    JsonValue() : storage_(nullptr) {}
    JsonValue(std::nullptr_t) : storage_(nullptr) {}
    JsonValue(bool value) : storage_(value) {}
    template <std::signed_integral T>
    requires(!std::same_as<T, bool>) JsonValue(T value) : storage_(static_cast<int64_t>(value)) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) JsonValue(T value) : storage_(static_cast<uint64_t>(value)) {}
    JsonValue(double value) : storage_(value) {}
    JsonValue(std::string value) : storage_(std::move(value)) {}
    JsonValue(std::string_view value) : storage_(std::string(value)) {}
    JsonValue(const char* value) : storage_(std::string(value)) {}
    JsonValue(JsonArray value) : storage_(std::move(value)) {}
    JsonValue(JsonObject value) : storage_(std::move(value)) {}

    static JsonValue object() { return JsonValue(JsonObject{}); }
    static JsonValue array() { return JsonValue(JsonArray{}); }

    // Appends a member (objects only); keys are not de-duplicated.
    JsonValue& set(std::string key, JsonValue value);
    // Appends an element (arrays only).
    JsonValue& push(JsonValue value);

    const Storage& storage() const { return storage_; }
    Storage& storage() { return storage_; }

    bool operator==(const JsonValue&) const = default;

  private:
    Storage storage_;
};

struct JsonMember {
    std::string key;
    JsonValue value;

    bool operator==(const JsonMember&) const = default;
};

// An array of strings, the commonest list in the documents.
JsonValue json_string_array(const std::vector<std::string>& items);

// The value with the members of every object, at every depth, in ascending
// byte order of their keys (stable for repeated keys).
JsonValue with_sorted_keys(JsonValue value);

// Writes a value into a stream (as one value, member value or element).
void write_value(JsonWriter& writer, const JsonValue& value);

// The whole document as text.
Result<std::string, JsonError> write_json(const JsonValue& value);

// Standard escapes, with the quotes; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// At least as many bytes as append_json_string writes for `text`.
size_t json_string_size_bound(std::string_view text);

// Shortest round-trip digits; integral values keep ".0"; plain decimal for
// magnitudes in [1e-5, 1e16), otherwise exponent form such as 1.5e-7.
// The value must be finite.
void append_json_number(std::string& out, double value);

}  // namespace dovo
