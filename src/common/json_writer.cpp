#include "common/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/utf8.h"

namespace dovo {

namespace {

// A comma when asked, a line break and the indentation of `depth`, in one
// append for the depths documents reach: a report writes one per member.
void append_line_break(std::string& out, bool comma, size_t depth) {
    static constexpr std::string_view kBreak =
        ",\n                                                              ";
    const size_t width = depth * 2;
    const size_t skip = comma ? 0 : 1;
    if (width + 2 <= kBreak.size()) {
        out.append(kBreak.data() + skip, width + 2 - skip);
        return;
    }
    out.append(kBreak.data() + skip, 2 - skip);
    out.append(width, ' ');
}

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t run_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text, run_start, i - run_start);
        run_start = i + 1;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0x0f]);
        }
    }
    out.append(text, run_start, text.size() - run_start);
    out.push_back('"');
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

#ifdef __SSE2__
// Whether any of the sixteen bytes is a control character, a quote, a
// backslash or beyond ASCII.
bool has_special_byte(__m128i bytes) {
    // The signed comparison also takes every byte at or above 0x80.
    const __m128i special = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                                         _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
    return _mm_movemask_epi8(special) != 0;
}

__m128i load16(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__m128i load8(const char* at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}

// Whether no byte of `text` is a control character, a quote, a backslash or
// beyond ASCII: such text is written as it is. Sixteen bytes are tested at a
// time, the last sixteen overlapping those before them; a shorter text is
// read as two overlapping halves of eight or four bytes, repeated to fill a
// block: keys and the short values of a report take a few instructions.
bool is_plain_ascii(std::string_view text) {
    const char* data = text.data();
    const size_t size = text.size();
    if (size >= 16) {
        for (size_t at = 0; at + 16 <= size; at += 16) {
            if (has_special_byte(load16(data + at))) return false;
        }
        return size % 16 == 0 || !has_special_byte(load16(data + size - 16));
    }
    if (size >= 8)
        return !has_special_byte(_mm_unpacklo_epi64(load8(data), load8(data + size - 8)));
    if (size >= 4) {
        uint32_t first;
        uint32_t last;
        std::memcpy(&first, data, 4);
        std::memcpy(&last, data + size - 4, 4);
        return !has_special_byte(
            _mm_set1_epi64x(static_cast<int64_t>(first | uint64_t{last} << 32)));
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return false;
    }
    return true;
}
#else
// Whether no byte of `text` is a control character, a quote, a backslash or
// beyond ASCII: such text is written as it is. Eight bytes at a time.
bool is_plain_ascii(std::string_view text) {
    size_t at = 0;
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHighs = 0x8080808080808080;
    const auto has_zero_byte = [](uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        // Bytes at or above 0x80 set their high bit; of the others, those
        // below 0x20 borrow into theirs when 0x20 is taken off.
        const uint64_t special =
            (word | ((word - kOnes * 0x20) & ~word) | has_zero_byte(word ^ (kOnes * '"')) |
             has_zero_byte(word ^ (kOnes * '\\'))) &
            kHighs;
        if (special != 0) return false;
    }
    for (; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return false;
    }
    return true;
}
#endif

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    if (is_plain_ascii(text)) {
        out.push_back('"');
        out.append(text);
        out.push_back('"');
        return;
    }
    // ASCII is the common case; only text with other bytes needs the check.
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii || is_valid_utf8(text)) {
        append_escaped(out, text);
    } else {
        append_escaped(out, to_utf8_lossy(text));
    }
}

size_t json_string_size_bound(std::string_view text) {
    // Escapes take at most six bytes ("\u001f"); a byte of invalid UTF-8
    // becomes at most one U+FFFD of three.
    if (is_plain_ascii(text)) return text.size() + 2;
    size_t size = 2;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool escaped = byte < 0x20 || byte == '"' || byte == '\\';
        size += escaped ? 6 : byte >= 0x80 ? 3 : 1;
    }
    return size;
}

void append_json_number(std::string& out, double value) {
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Scientific form without a precision gives the shortest digits that
    // read back to the same double; the layout is then chosen here.
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    if (text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    const size_t e_at = text.find('e');
    char digit_buffer[24];
    size_t digit_count = 0;
    for (char c : text.substr(0, e_at)) {
        if (c != '.') digit_buffer[digit_count++] = c;
    }
    const std::string_view digits(digit_buffer, digit_count);
    int exponent = 0;
    const std::string_view exponent_text = text.substr(e_at + 1);
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    const int count = static_cast<int>(digits.size());
    if (exponent >= -5 && exponent < 16) {
        const int integral_digits = exponent + 1;
        if (integral_digits >= count) {
            out += digits;
            out.append(static_cast<size_t>(integral_digits - count), '0');
            out += ".0";
        } else if (integral_digits <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-integral_digits), '0');
            out += digits;
        } else {
            out.append(digits.substr(0, static_cast<size_t>(integral_digits)));
            out.push_back('.');
            out.append(digits.substr(static_cast<size_t>(integral_digits)));
        }
        return;
    }
    out.push_back(digits.front());
    if (count > 1) {
        out.push_back('.');
        out.append(digits.substr(1));
    }
    out.push_back('e');
    append_integer(out, exponent);
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (frames_.empty()) return;
    Frame& frame = frames_.back();
    append_line_break(out_, !frame.empty, frames_.size());
    frame.empty = false;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    before_value();
    // Keys are short plain words: quoted with ": " after them in one append.
    char quoted[64];
    if (name.size() + 4 <= sizeof quoted && is_plain_ascii(name)) {
        quoted[0] = '"';
        std::memcpy(quoted + 1, name.data(), name.size());
        std::memcpy(quoted + 1 + name.size(), "\": ", 3);
        out_.append(quoted, name.size() + 4);
    } else {
        append_json_string(out_, name);
        out_ += ": ";
    }
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::begin_object() {
    before_value();
    out_.push_back('{');
    frames_.push_back(Frame{});
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    before_value();
    out_.push_back('[');
    frames_.push_back(Frame{});
    return *this;
}

void JsonWriter::close(char bracket) {
    if (frames_.empty()) return;
    const bool empty = frames_.back().empty;
    frames_.pop_back();
    if (!empty) append_line_break(out_, false, frames_.size());
    out_.push_back(bracket);
}

JsonWriter& JsonWriter::end_object() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::integer(int64_t value) {
    before_value();
    append_integer(out_, value);
    return *this;
}

JsonWriter& JsonWriter::unsigned_integer(uint64_t value) {
    before_value();
    append_integer(out_, value);
    return *this;
}

JsonWriter& JsonWriter::number(double value) {
    before_value();
    if (std::isfinite(value)) {
        append_json_number(out_, value);
    } else {
        // Keep the document well-formed while the error travels to finish().
        out_ += "null";
        if (!failed_) {
            failed_ = true;
            error_ = std::isnan(value) ? "NaN cannot be written as a JSON number"
                                       : "infinity cannot be written as a JSON number";
        }
    }
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view value) {
    before_value();
    append_json_string(out_, value);
    return *this;
}

void JsonWriter::reserve(size_t bytes) {
    out_.reserve(out_.size() + bytes);
}

Result<std::string, JsonError> JsonWriter::finish() && {
    if (failed_) return fail(JsonError{std::move(error_)});
    return std::move(out_);
}

JsonValue& JsonValue::set(std::string key, JsonValue value) {
    std::get<JsonObject>(storage_).push_back(JsonMember{std::move(key), std::move(value)});
    return *this;
}

JsonValue& JsonValue::push(JsonValue value) {
    std::get<JsonArray>(storage_).push_back(std::move(value));
    return *this;
}

JsonValue json_string_array(const std::vector<std::string>& items) {
    JsonArray array;
    array.reserve(items.size());
    for (const auto& item : items)
        array.emplace_back(item);
    return JsonValue(std::move(array));
}

JsonValue with_sorted_keys(JsonValue value) {
    if (auto* array = std::get_if<JsonArray>(&value.storage())) {
        for (auto& element : *array)
            element = with_sorted_keys(std::move(element));
    } else if (auto* object = std::get_if<JsonObject>(&value.storage())) {
        for (auto& member : *object)
            member.value = with_sorted_keys(std::move(member.value));
        std::stable_sort(object->begin(), object->end(),
                         [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
    }
    return value;
}

namespace {

struct ValueWriter {
    JsonWriter& writer;

    void operator()(std::nullptr_t) const { writer.null(); }
    void operator()(bool value) const { writer.boolean(value); }
    void operator()(int64_t value) const { writer.integer(value); }
    void operator()(uint64_t value) const { writer.unsigned_integer(value); }
    void operator()(double value) const { writer.number(value); }
    void operator()(const std::string& value) const { writer.string(value); }
    void operator()(const JsonArray& array) const {
        writer.begin_array();
        for (const auto& element : array)
            write_value(writer, element);
        writer.end_array();
    }
    void operator()(const JsonObject& object) const {
        writer.begin_object();
        for (const auto& member : object) {
            writer.key(member.key);
            write_value(writer, member.value);
        }
        writer.end_object();
    }
};

}  // namespace

void write_value(JsonWriter& writer, const JsonValue& value) {
    std::visit(ValueWriter{writer}, value.storage());
}

Result<std::string, JsonError> write_json(const JsonValue& value) {
    JsonWriter writer;
    write_value(writer, value);
    return std::move(writer).finish();
}

}  // namespace dovo
