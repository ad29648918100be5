#include "common/unicode_names.h"

#include <cstdint>
#include <string>

namespace dovo {
namespace {

struct NamedRange {
    uint32_t first;
    uint32_t last;  // inclusive
    std::string_view prefix;
};

#include "common/unicode_names.inc"

// The names live in one sorted text of "NAME\tHEX\n" records; searching the
// text directly needs no offset table and keeps the generated file small.
constexpr std::string_view kNames(kCharacterNames, sizeof(kCharacterNames) - 1);

std::optional<uint32_t> parse_hex(std::string_view digits, size_t min_digits, size_t max_digits) {
    if (digits.size() < min_digits || digits.size() > max_digits) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// The record that contains byte `pos`: its start, and the end of its name.
struct Record {
    size_t start;
    size_t name_end;
    size_t end;  // one past its "\n"
};

Record record_at(size_t pos) {
    size_t start = kNames.rfind('\n', pos == 0 ? 0 : pos - 1);
    start = (start == std::string_view::npos || pos == 0) ? 0 : start + 1;
    size_t end = kNames.find('\n', start) + 1;
    return Record{start, kNames.find('\t', start), end};
}

std::optional<char32_t> lookup_listed(std::string_view upper) {
    size_t lo = 0;
    size_t hi = kNames.size();  // the searched records lie in [lo, hi)
    while (lo < hi) {
        Record r = record_at(lo + (hi - lo) / 2);
        std::string_view name = kNames.substr(r.start, r.name_end - r.start);
        if (name == upper) {
            return static_cast<char32_t>(
                *parse_hex(kNames.substr(r.name_end + 1, r.end - 1 - r.name_end - 1), 1, 6));
        }
        if (name < upper) {
            lo = r.end;
        } else {
            hi = r.start;
        }
    }
    return std::nullopt;
}

constexpr std::string_view kJamoInitial[] = {"G",  "GG", "N", "D",  "DD", "R", "M", "B", "BB", "S",
                                             "SS", "",   "J", "JJ", "C",  "K", "T", "P", "H"};
constexpr std::string_view kJamoMedial[] = {"A",   "AE", "YA", "YAE", "EO", "E",  "YEO",
                                            "YE",  "O",  "WA", "WAE", "OE", "YO", "U",
                                            "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};
constexpr std::string_view kJamoFinal[] = {
    "",   "G",  "GG", "GS", "N",  "NJ", "NH", "D",  "L", "LG", "LM", "LB", "LS", "LT",
    "LP", "LH", "M",  "B",  "BS", "S",  "SS", "NG", "J", "C",  "K",  "T",  "P",  "H"};

// Longest match first, as several jamo short names are prefixes of others.
template <size_t N>
size_t match_jamo(std::string_view text, const std::string_view (&table)[N], size_t& index) {
    size_t best = 0;
    bool found = false;
    for (size_t i = 0; i < N; ++i) {
        if (text.substr(0, table[i].size()) == table[i] && (!found || table[i].size() > best)) {
            best = table[i].size();
            index = i;
            found = true;
        }
    }
    return found ? best : std::string_view::npos;
}

std::optional<char32_t> lookup_hangul(std::string_view rest) {
    size_t l = 0, v = 0, t = 0;
    size_t n = match_jamo(rest, kJamoInitial, l);
    if (n == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(n);
    n = match_jamo(rest, kJamoMedial, v);
    if (n == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(n);
    n = match_jamo(rest, kJamoFinal, t);
    if (n == std::string_view::npos || n != rest.size()) return std::nullopt;
    return static_cast<char32_t>(0xAC00 + (l * 21 + v) * 28 + t);
}

// Hangul syllables and CJK unified ideographs are named by rule, and their
// names match only in upper case; the other ranges' names are ordinary names
// written with exactly 4 or 5 hex digits, matched in any case.
std::optional<char32_t> lookup_algorithmic(std::string_view name, std::string_view upper) {
    constexpr std::string_view hangul = "HANGUL SYLLABLE ";
    constexpr std::string_view unified = "CJK UNIFIED IDEOGRAPH-";
    if (name.starts_with(hangul)) return lookup_hangul(name.substr(hangul.size()));
    for (const NamedRange& range : kNamedRanges) {
        bool by_rule = range.prefix == unified;
        std::string_view text = by_rule ? name : upper;
        if (!text.starts_with(range.prefix)) continue;
        std::string_view digits = text.substr(range.prefix.size());
        auto value = parse_hex(digits, 4, 5);
        if (!value || *value < range.first || *value > range.last) continue;
        if (!by_rule && digits.size() != (*value < 0x10000 ? 4u : 5u)) continue;
        return static_cast<char32_t>(*value);
    }
    return std::nullopt;
}

}  // namespace

std::optional<char32_t> lookup_character_name(std::string_view name) {
    // No name is longer than about 90 characters; longer queries cannot match.
    if (name.empty() || name.size() > 256) return std::nullopt;
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '\t' || c == '\n') return std::nullopt;
    }
    if (auto found = lookup_listed(upper)) return found;
    return lookup_algorithmic(name, upper);
}

}  // namespace dovo
