#pragma once

// Internal to the tokenizer: the read position in the source and the byte
// classes the lexer tests. Everything here runs per byte, so it stays inline.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pyparse/tokenizer.h"

namespace dovo::py::lex {

constexpr int kEof = -1;

constexpr bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_hex_digit(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool is_ascii_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Any byte >= 128 may be part of a name; the whole name is checked later.
constexpr bool is_identifier_start_byte(int c) {
    return is_ascii_letter(c) || c == '_' || c >= 128;
}
constexpr bool is_identifier_byte(int c) {
    return is_identifier_start_byte(c) || is_digit(c);
}
constexpr int to_lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Byte classes for the loops that run over many bytes at once: one table
// load per byte instead of a chain of comparisons.
enum ByteClass : uint8_t {
    kNameByte = 1,           // may continue a name (ASCII letter, digit, "_", any byte >= 128)
    kBlankByte = 2,          // space, tab or form feed between tokens
    kNameStartByte = 4,      // may start a name (ASCII letter, "_", any byte >= 128)
    kPrefixByte = 8,         // a string prefix letter: b, r, u, f or t in either case
    kLoneOperatorByte = 16,  // an operator that starts no longer one: a bracket, ",", ";", "~"
    kAsciiNameByte = 32,     // an ASCII byte that may continue a name
    kOperatorJoin = 64,      // may be the second byte of a longer operator: = * / < > .
};

constexpr std::array<uint8_t, 256> make_byte_classes() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        uint8_t bits = 0;
        if (is_identifier_byte(c)) bits |= kNameByte;
        if (c == ' ' || c == '\t' || c == '\f') bits |= kBlankByte;
        if (is_identifier_start_byte(c)) bits |= kNameStartByte;
        if (is_identifier_byte(c) && c < 128) bits |= kAsciiNameByte;
        int lower = to_lower(c);
        if (lower == 'b' || lower == 'r' || lower == 'u' || lower == 'f' || lower == 't')
            bits |= kPrefixByte;
        if (std::string_view("()[]{},;~").find(static_cast<char>(c)) != std::string_view::npos)
            bits |= kLoneOperatorByte;
        if (std::string_view("=*/<>.").find(static_cast<char>(c)) != std::string_view::npos)
            bits |= kOperatorJoin;
        table[static_cast<size_t>(c)] = bits;
    }
    return table;
}
inline constexpr std::array<uint8_t, 256> kByteClasses = make_byte_classes();

#if defined(__SSE2__)
// Masks of 16 bytes at once, one bit per byte (bit i for byte i). Every
// x86-64 processor has SSE2; the loops below go byte by byte without it.
inline __m128i load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline unsigned bytes_equal(__m128i x, char b) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(b))));
}
// The number of leading bytes that `mask` marks, up to 16.
inline size_t leading_ones(unsigned mask) {
    return static_cast<size_t>(__builtin_ctz(~mask));
}
#endif

// A read position over the source. Positions are byte offsets; the text
// reads as if it ended with a line break (a missing final one is a
// zero-width "virtual" break at the end), and next() reads "\r\n" and a lone
// "\r" as "\n". A leading UTF-8 byte-order mark is skipped.
class Cursor {
  public:
    explicit Cursor(std::string_view source) : src_(source) {
        if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        logical_size_ = src_.size();
        bool has_text = src_.size() > pos_;
        if (has_text && src_.back() != '\n' && src_.back() != '\r') ++logical_size_;
    }

    std::string_view source() const { return src_; }
    size_t pos() const { return pos_; }
    // The position before the last next().
    size_t prev_pos() const { return prev_pos_; }
    void seek(size_t p) { pos_ = p; }
    void skip(size_t n = 1) { pos_ += n; }
    void back(size_t n = 1) { pos_ -= n; }

    // The byte at `p`: the virtual line break past the text, then kEof.
    int at(size_t p) const {
        if (p < src_.size()) return static_cast<unsigned char>(src_[p]);
        if (p < logical_size_) return '\n';
        return kEof;
    }
    int peek(size_t ahead = 0) const { return at(pos_ + ahead); }

    int next() {
        prev_pos_ = pos_;
        if (pos_ < src_.size()) [[likely]] {
            int c = static_cast<unsigned char>(src_[pos_++]);
            if (c != '\r') [[likely]]
                return c;
            if (pos_ < src_.size() && src_[pos_] == '\n') ++pos_;
            return '\n';
        }
        if (pos_ < logical_size_) {
            ++pos_;
            return '\n';
        }
        return kEof;
    }

    // Whether a byte of the text lies at the read position, and that byte
    // as it is ("\r" not read as a break).
    bool in_text() const { return pos_ < src_.size(); }
    int raw() const { return static_cast<unsigned char>(src_[pos_]); }
    // Like next() for a byte that the caller knows is in the text and no
    // "\r": it spares the test.
    void step_plain() {
        prev_pos_ = pos_;
        ++pos_;
    }

    // Undoes the last next() (which may have read "\r\n" as one character).
    void unread(int c) {
        if (c != kEof) pos_ = prev_pos_;
    }

    // A position as a token offset: the virtual line break has no bytes.
    uint32_t clamp(size_t p) const {
        return static_cast<uint32_t>(p < src_.size() ? p : src_.size());
    }

    // Python points its errors at the character just before its read
    // position (a whole UTF-8 sequence), or at the line start.
    size_t before_cursor() const {
        size_t p = pos_ > src_.size() ? src_.size() : pos_;
        size_t line = line_start_of(p);
        if (p == line) return p;
        --p;
        while (p > line && (static_cast<unsigned char>(src_[p]) & 0xC0) == 0x80)
            --p;
        return p;
    }

    size_t line_start_of(size_t p) const {
        while (p > 0 && src_[p - 1] != '\n' && src_[p - 1] != '\r')
            --p;
        return p;
    }

    // The first line break (or the end) at or after `p`. Lines are long
    // enough for memchr to pay; a "\r" can only come before the first "\n".
    size_t line_end_from(size_t p) const {
        if (p >= src_.size()) return p;
        const char* begin = src_.data() + p;
        size_t length = src_.size() - p;
        if (const void* nl = std::memchr(begin, '\n', length))
            length = static_cast<size_t>(static_cast<const char*>(nl) - begin);
        if (const void* cr = std::memchr(begin, '\r', length))
            length = static_cast<size_t>(static_cast<const char*>(cr) - begin);
        return p + length;
    }

    // Moves past the bytes of `cls` from the read position, within the text.
    // Such a byte is never a line break, so the move reads as a run of next().
    void skip_class(ByteClass cls) {
        const size_t size = src_.size();
        size_t p = pos_;
        while (p < size && (kByteClasses[static_cast<unsigned char>(src_[p])] & cls) != 0)
            ++p;
        pos_ = p;
    }

    // Moves past the blanks between tokens. Most tokens follow none or one,
    // so the first byte is tested before any loop.
    void skip_blanks() {
        const size_t size = src_.size();
        size_t p = pos_;
        const auto blank = [&](size_t i) {
            return (kByteClasses[static_cast<unsigned char>(src_[i])] & kBlankByte) != 0;
        };
        if (p >= size || !blank(p)) return;
        do {
            ++p;
        } while (p < size && blank(p));
        pos_ = p;
    }

    // Moves past a run of spaces; returns its length. Indentation is mostly
    // such runs, several bytes long.
    size_t skip_spaces() {
        const size_t size = src_.size();
        const size_t start = pos_;
        size_t p = start;
#if defined(__SSE2__)
        while (p + 16 <= size) {
            size_t n = leading_ones(bytes_equal(load16(src_.data() + p), ' '));
            p += n;
            if (n < 16) {
                pos_ = p;
                return p - start;
            }
        }
#endif
        while (p < size && src_[p] == ' ')
            ++p;
        pos_ = p;
        return p - start;
    }

    // Like skip_class(kNameByte); tells whether a skipped byte is >= 128.
    // The ASCII run comes first as most names have no other bytes. Names
    // are short, so a run is tested four bytes to one bounds check rather
    // than a block at a time.
    bool skip_name_bytes() {
        const size_t size = src_.size();
        const char* s = src_.data();
        size_t p = pos_;
        const auto ascii_name = [&](size_t i) {
            return (kByteClasses[static_cast<unsigned char>(s[i])] & kAsciiNameByte) != 0;
        };
        for (;;) {
            if (p + 4 > size) {
                while (p < size && ascii_name(p))
                    ++p;
                break;
            }
            if (!ascii_name(p)) break;
            if (!ascii_name(p + 1)) {
                p += 1;
                break;
            }
            if (!ascii_name(p + 2)) {
                p += 2;
                break;
            }
            if (!ascii_name(p + 3)) {
                p += 3;
                break;
            }
            p += 4;
        }
        pos_ = p;
        if (p >= size || static_cast<unsigned char>(s[p]) < 128) return false;
        skip_class(kNameByte);
        return true;
    }

    // Moves past plain string text, up to `quote`, a backslash or, unless
    // the string may span lines, a line break; tells whether it moved. The
    // other quote, and line breaks in a triple-quoted string, are text like
    // any other: each only resets the count of closing quotes, as a run does.
    bool skip_string_text(char quote, bool multiline) {
        const size_t size = src_.size();
        const size_t start = pos_;
        size_t p = start;
#if defined(__SSE2__)
        while (p + 16 <= size) {
            const __m128i x = load16(src_.data() + p);
            unsigned stops = bytes_equal(x, quote) | bytes_equal(x, '\\');
            if (!multiline) stops |= bytes_equal(x, '\n') | bytes_equal(x, '\r');
            if (stops != 0) {
                p += static_cast<size_t>(__builtin_ctz(stops));
                pos_ = p;
                return p != start;
            }
            p += 16;
        }
#endif
        for (; p < size; ++p) {
            const char c = src_[p];
            if (c == quote || c == '\\' || (!multiline && (c == '\n' || c == '\r'))) break;
        }
        pos_ = p;
        return p != start;
    }

    uint32_t line_of(size_t p) const {
        return line_number_at(src_, p);
    }

    // The line on which a string running to the end of the text is detected
    // as unterminated: the last line, counting a final line without a break.
    uint32_t last_line() const {
        return logical_size_ == 0 ? 1 : line_number_at(src_, logical_size_ - 1);
    }

  private:
    std::string_view src_;
    size_t logical_size_ = 0;
    size_t pos_ = 0;
    size_t prev_pos_ = 0;
};

}  // namespace dovo::py::lex
