#include "baseline/baseline_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/path_text.h"

namespace dovo {
namespace {

using Json = nlohmann::json;

// The objects of the document; each has a fixed list of keys.
enum class Level : uint8_t { Document, Normalization, Group, PathEntry };

enum class Kind : uint8_t { Object, Array, Boolean, Integer, String };

// What one value must be: an object of a level, an array whose elements are
// objects of a level, a boolean, an integer up to `max`, or a string.
struct ValueShape {
    Kind kind = Kind::Object;
    Level nested = Level::Document;
    uint64_t max = 0;
};

struct FieldShape {
    std::string_view name;
    ValueShape value;
};

constexpr uint64_t kU8Max = 255;
constexpr uint64_t kU32Max = 4294967295;

constexpr FieldShape kDocumentFields[] = {
    {"version", {Kind::Integer, Level::Document, kU8Max}},
    {"normalization", {Kind::Object, Level::Normalization}},
    {"groups", {Kind::Array, Level::Group}},
};
constexpr FieldShape kNormalizationFields[] = {
    {"ignore_comments", {Kind::Boolean}},
    {"ignore_docstrings", {Kind::Boolean}},
    {"ignore_imports", {Kind::Boolean}},
    {"ignore_signatures", {Kind::Boolean}},
};
constexpr FieldShape kGroupFields[] = {
    {"fingerprint", {Kind::String}},
    {"lines", {Kind::Integer, Level::Document, kU32Max}},
    {"occurrences", {Kind::Array, Level::PathEntry}},
};
constexpr FieldShape kPathEntryFields[] = {
    {"path", {Kind::String}},
    {"count", {Kind::Integer, Level::Document, kU32Max}},
};

std::span<const FieldShape> fields_of(Level level) {
    switch (level) {
        case Level::Document:
            return kDocumentFields;
        case Level::Normalization:
            return kNormalizationFields;
        case Level::Group:
            return kGroupFields;
        case Level::PathEntry:
            return kPathEntryFields;
    }
    return {};
}

std::string describe(const ValueShape& shape) {
    switch (shape.kind) {
        case Kind::Object:
            return "an object";
        case Kind::Array:
            return "an array";
        case Kind::Boolean:
            return "a boolean";
        case Kind::Integer:
            return "an integer from 0 to " + std::to_string(shape.max);
        case Kind::String:
            return "a string";
    }
    return {};
}

std::string backquoted(std::string_view name) {
    std::string text = "`";
    text += name;
    text += '`';
    return text;
}

// " at line L, column C" for a position counted as the JSON parser counts it:
// `offset` characters read, where the end of input counts as one more.
std::string location_text(std::string_view text, size_t offset) {
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const size_t last_break = before.rfind('\n');
    const size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
    return " at line " + std::to_string(line) + ", column " + std::to_string(offset - line_start);
}

// Hands the text to the parser byte by byte and publishes how far it has
// read, so that faults the handler finds can name their line and column.
class TrackedIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedIterator(const char* at, const char** published) : at_(at), published_(published) {}

    reference operator*() const { return *at_; }
    TrackedIterator& operator++() {
        ++at_;
        if (published_ != nullptr) *published_ = at_;
        return *this;
    }
    TrackedIterator operator++(int) {
        TrackedIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackedIterator& other) const { return at_ == other.at_; }

  private:
    const char* at_;
    const char** published_;
};

// Numbers are the one token the parser reads past.
enum class Token : uint8_t { Number, Other };

// An open object or array of the document.
struct Frame {
    bool is_array = false;
    Level level = Level::Document;  // the object's level, or the elements' level
    std::string_view name;          // an array's key, for messages
    uint32_t seen = 0;              // an object's keys read so far, one bit each
    int field = -1;                 // an object's key whose value comes next
};

// Builds the records straight from the parser's events and stops at the
// first event the document's layout does not allow, so no tree is built and
// duplicate keys are seen (a tree would keep only one of them).
class DocumentHandler final : public nlohmann::json_sax<Json> {
  public:
    DocumentHandler(std::string_view text, const char* const* read_to)
        : text_(text), read_to_(read_to) {}

    Baseline take() && { return std::move(baseline_); }
    std::string error() const { return error_.empty() ? "the document could not be read" : error_; }

    bool null() override { return reject("null"); }

    bool boolean(bool value) override {
        if (!accept(Kind::Boolean, "a boolean")) return false;
        auto& flags = baseline_.normalization;
        bool* const slots[] = {&flags.ignore_comments, &flags.ignore_docstrings,
                               &flags.ignore_imports, &flags.ignore_signatures};
        *slots[stack_.back().field] = value;
        return true;
    }

    bool number_unsigned(number_unsigned_t value) override {
        return store_integer(value, std::to_string(value));
    }
    // The parser gives non-negative integers to number_unsigned; these are
    // negative, which no field allows.
    bool number_integer(number_integer_t value) override {
        return store_integer(std::nullopt, std::to_string(value));
    }
    // Fractions, exponents and integers too large for 64 bits.
    bool number_float(number_float_t, const string_t& token) override {
        return store_integer(std::nullopt, token);
    }

    bool string(string_t& value) override {
        if (!accept(Kind::String, "a string")) return false;
        if (stack_.back().level == Level::Group) {
            group_.fingerprint = std::move(value);
        } else {
            entry_.path = std::move(value);
        }
        return true;
    }

    bool binary(binary_t&) override { return fail_here("binary values are not JSON"); }

    bool start_object(std::size_t) override {
        if (!accept(Kind::Object, "an object")) return false;
        const Level level = expected().nested;
        if (level == Level::Group) group_ = {};
        if (level == Level::PathEntry) entry_ = {};
        Frame frame;
        frame.level = level;
        stack_.push_back(frame);
        return true;
    }

    bool key(string_t& name) override {
        Frame& frame = stack_.back();
        const auto fields = fields_of(frame.level);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name != name) continue;
            if (frame.seen & (1u << i)) return fail_here("duplicate field " + backquoted(name));
            frame.seen |= 1u << i;
            frame.field = static_cast<int>(i);
            return true;
        }
        // The key may hold any text; show it escaped, on one line.
        const std::string shown = quote_text(name);
        std::string message = "unknown field " +
                              backquoted(std::string_view(shown).substr(1, shown.size() - 2)) +
                              ", expected one of ";
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) message += ", ";
            message += backquoted(fields[i].name);
        }
        return fail_here(message);
    }

    bool end_object() override {
        const Frame frame = stack_.back();
        const auto fields = fields_of(frame.level);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!(frame.seen & (1u << i))) {
                return fail_here("missing field " + backquoted(fields[i].name));
            }
        }
        if (frame.level == Level::Group) baseline_.groups.push_back(std::move(group_));
        if (frame.level == Level::PathEntry) group_.occurrences.push_back(std::move(entry_));
        stack_.pop_back();
        return true;
    }

    bool start_array(std::size_t) override {
        if (!accept(Kind::Array, "an array")) return false;
        const Frame& owner = stack_.back();
        Frame frame;
        frame.is_array = true;
        frame.level = expected().nested;
        frame.name = fields_of(owner.level)[static_cast<size_t>(owner.field)].name;
        stack_.push_back(frame);
        return true;
    }

    bool end_array() override {
        stack_.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& fault) override {
        // The library's text is "[json.exception...] parse error at line L,
        // column C: reason"; keep the reason and add the position in the
        // words of the other faults.
        std::string_view reason = fault.what();
        const size_t intro = reason.find("parse error");
        const size_t colon = reason.find(": ", intro == std::string_view::npos ? 0 : intro);
        if (colon != std::string_view::npos) reason.remove_prefix(colon + 2);
        error_ = std::string(reason) + location_text(text_, position);
        return false;
    }

  private:
    // What the value about to be read must be.
    ValueShape expected() const {
        if (stack_.empty()) return ValueShape{Kind::Object, Level::Document};
        const Frame& top = stack_.back();
        if (top.is_array) return ValueShape{Kind::Object, top.level};
        return fields_of(top.level)[static_cast<size_t>(top.field)].value;
    }

    std::string place() const {
        if (stack_.empty()) return "the baseline document";
        const Frame& top = stack_.back();
        if (top.is_array) return "an element of " + backquoted(top.name);
        return "field " + backquoted(fields_of(top.level)[static_cast<size_t>(top.field)].name);
    }

    // True when the value about to be read may be of `kind`; else records the
    // type fault naming what was `found`.
    bool accept(Kind kind, std::string_view found, Token token = Token::Other) {
        return expected().kind == kind || reject(found, token);
    }

    bool reject(std::string_view found, Token token = Token::Other) {
        return fail_here("invalid type for " + place() + ": expected " + describe(expected()) +
                             ", found " + std::string(found),
                         token);
    }

    // A number, with its value when it is a non-negative 64-bit integer.
    bool store_integer(std::optional<uint64_t> value, const std::string& token) {
        if (!accept(Kind::Integer, "a number", Token::Number)) return false;
        const ValueShape shape = expected();
        if (!value || *value > shape.max) {
            return fail_here("invalid value for " + place() + ": expected " + describe(shape) +
                                 ", found " + token,
                             Token::Number);
        }
        switch (stack_.back().level) {
            case Level::Document:
                baseline_.version = static_cast<uint8_t>(*value);
                break;
            case Level::Group:
                group_.lines = static_cast<uint32_t>(*value);
                break;
            default:
                entry_.count = static_cast<uint32_t>(*value);
        }
        return true;
    }

    // Records a fault at the end of the token just read and stops the parser.
    bool fail_here(std::string message, Token token = Token::Other) {
        size_t offset = static_cast<size_t>(*read_to_ - text_.data());
        // The parser reads one character past a number to find its end; a
        // number always ends with a digit.
        if (token == Token::Number && offset > 0) {
            const char last = text_[offset - 1];
            if (last < '0' || last > '9') --offset;
        }
        error_ = std::move(message) + location_text(text_, offset);
        return false;
    }

    std::string_view text_;
    const char* const* read_to_;
    std::vector<Frame> stack_;
    Baseline baseline_;
    BaselineGroup group_;
    BaselinePathCount entry_;
    std::string error_;
};

}  // namespace

Result<Baseline, std::string> parse_baseline_text(std::string_view text) {
    const char* read_to = text.data();
    DocumentHandler handler(text, &read_to);
    const TrackedIterator first(text.data(), &read_to);
    const TrackedIterator last(text.data() + text.size(), nullptr);
    if (!Json::sax_parse(first, last, &handler)) return fail(handler.error());
    return std::move(handler).take();
}

}  // namespace dovo
