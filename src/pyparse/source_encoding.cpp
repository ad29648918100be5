#include "pyparse/source_encoding.h"

#include <cstdio>

#include "common/utf8.h"

namespace dovo::py {
namespace {

int to_lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text encodings a "coding:" declaration may name, normalized (lower case,
// runs of "-" and "_" as one "_"), separated by blanks.
constexpr std::string_view kKnownEncodings =
    "037 1026 1125 1140 1250 1251 1252 1253 1254 1255 1256 1257 1258 273 424 437 500 646 775 850 "
    "852 855 "
    "857 858 860 861 862 863 864 865 866 869 8859 932 936 949 950 ansi_x3.4_1968 ansi_x3.4_1986 "
    "ansi_x3_4_1968 arabic ascii asmo_708 big5 big5_hkscs big5_tw big5hkscs charmap chinese cp037 "
    "cp1006 "
    "cp1026 cp1051 cp1125 cp1140 cp1250 cp1251 cp1252 cp1253 cp1254 cp1255 cp1256 cp1257 cp1258 "
    "cp1361 "
    "cp154 cp273 cp367 cp424 cp437 cp500 cp65001 cp720 cp737 cp775 cp819 cp850 cp852 cp855 cp856 "
    "cp857 "
    "cp858 cp860 cp861 cp862 cp863 cp864 cp865 cp866 cp866u cp869 cp874 cp875 cp932 cp936 cp949 "
    "cp950 "
    "cp_gr cp_is csascii csbig5 csibm037 csibm1026 csibm273 csibm424 csibm500 csibm855 csibm857 "
    "csibm858 "
    "csibm860 csibm861 csibm863 csibm864 csibm865 csibm866 csibm869 csiso2022jp csiso2022kr "
    "csiso58gb231280 csisolatin1 csisolatin2 csisolatin3 csisolatin4 csisolatin5 csisolatin6 "
    "csisolatinarabic csisolatincyrillic csisolatingreek csisolatinhebrew cskoi8r cspc775baltic "
    "cspc850multilingual cspc862latinhebrew cspc8codepage437 cspcp852 csptcp154 csshiftjis "
    "cyrillic "
    "cyrillic_asian ebcdic_cp_be ebcdic_cp_ca ebcdic_cp_ch ebcdic_cp_he ebcdic_cp_nl ebcdic_cp_us "
    "ebcdic_cp_wt ecma_114 ecma_118 elot_928 euc_cn euc_jis2004 euc_jis_2004 euc_jisx0213 euc_jp "
    "euc_kr "
    "euccn eucgb2312_cn eucjis2004 eucjisx0213 eucjp euckr gb18030 gb18030_2000 gb2312 gb2312_1980 "
    "gb2312_80 gbk greek greek8 hebrew hkscs hp_roman8 hz hz_gb hz_gb_2312 hzgb ibm037 ibm039 "
    "ibm1026 "
    "ibm1051 ibm1125 ibm1140 ibm273 ibm367 ibm424 ibm437 ibm500 ibm775 ibm819 ibm850 ibm852 ibm855 "
    "ibm857 ibm858 ibm860 ibm861 ibm862 ibm863 ibm864 ibm865 ibm866 ibm869 idna iso2022_jp "
    "iso2022_jp_1 "
    "iso2022_jp_2 iso2022_jp_2004 iso2022_jp_3 iso2022_jp_ext iso2022_kr iso2022jp iso2022jp_1 "
    "iso2022jp_2 iso2022jp_2004 iso2022jp_3 iso2022jp_ext iso2022kr iso646_us iso8859 iso8859_1 "
    "iso8859_10 iso8859_11 iso8859_13 iso8859_14 iso8859_15 iso8859_16 iso8859_2 iso8859_3 "
    "iso8859_4 "
    "iso8859_5 iso8859_6 iso8859_7 iso8859_8 iso8859_9 iso_2022_jp iso_2022_jp_1 iso_2022_jp_2 "
    "iso_2022_jp_2004 iso_2022_jp_3 iso_2022_jp_ext iso_2022_kr iso_646.irv_1991 iso_8859_1 "
    "iso_8859_10 "
    "iso_8859_10_1992 iso_8859_11 iso_8859_11_2001 iso_8859_13 iso_8859_14 iso_8859_14_1998 "
    "iso_8859_15 "
    "iso_8859_16 iso_8859_16_2001 iso_8859_1_1987 iso_8859_2 iso_8859_2_1987 iso_8859_3 "
    "iso_8859_3_1988 "
    "iso_8859_4 iso_8859_4_1988 iso_8859_5 iso_8859_5_1988 iso_8859_6 iso_8859_6_1987 iso_8859_7 "
    "iso_8859_7_1987 iso_8859_8 iso_8859_8_1988 iso_8859_9 iso_8859_9_1989 iso_celtic iso_ir_100 "
    "iso_ir_101 iso_ir_109 iso_ir_110 iso_ir_126 iso_ir_127 iso_ir_138 iso_ir_144 iso_ir_148 "
    "iso_ir_157 "
    "iso_ir_166 iso_ir_199 iso_ir_226 iso_ir_58 iso_ir_6 jisx0213 johab koi8_r koi8_t koi8_u "
    "korean "
    "ks_c_5601 ks_c_5601_1987 ks_x_1001 ksc5601 ksx1001 kz1048 kz_1048 l1 l10 l2 l3 l4 l5 l6 l7 l8 "
    "l9 "
    "latin latin1 latin10 latin2 latin3 latin4 latin5 latin6 latin7 latin8 latin9 latin_1 "
    "mac_arabic "
    "mac_centeuro mac_croatian mac_cyrillic mac_farsi mac_greek mac_iceland mac_latin2 mac_roman "
    "mac_romanian mac_turkish maccentraleurope maccyrillic macgreek maciceland macintosh maclatin2 "
    "macroman macturkish ms1361 ms932 ms936 ms949 ms950 ms_kanji mskanji palmos pt154 ptcp154 "
    "punycode "
    "r8 raw_unicode_escape rk1048 roman8 ruscii s_jis s_jis_2004 s_jisx0213 shift_jis "
    "shift_jis_2004 "
    "shift_jisx0213 shiftjis shiftjis2004 shiftjisx0213 sjis sjis_2004 sjisx0213 strk1048_2002 "
    "thai "
    "tis620 tis_620 tis_620_0 tis_620_2529_0 tis_620_2529_1 u16 u32 u7 u8 u_jis uhc ujis undefined "
    "unicode_1_1_utf_7 unicode_escape unicodebigunmarked unicodelittleunmarked us us_ascii utf "
    "utf16 "
    "utf32 utf7 utf8 utf8_ucs2 utf8_ucs4 utf_16 utf_16_be utf_16_le utf_16be utf_16le utf_32 "
    "utf_32_be "
    "utf_32_le utf_32be utf_32le utf_7 utf_8 utf_8_sig windows_1250 windows_1251 windows_1252 "
    "windows_1253 windows_1254 windows_1255 windows_1256 windows_1257 windows_1258 windows_31j "
    "x_mac_japanese x_mac_korean x_mac_simp_chinese x_mac_trad_chinese ";

constexpr std::string_view kAsciiEncodings[] = {
    "646",    "ansi_x3.4_1968", "ansi_x3.4_1986",   "ansi_x3_4_1968", "ascii", "cp367",   "csascii",
    "ibm367", "iso646_us",      "iso_646.irv_1991", "iso_ir_6",       "us",    "us_ascii"};

std::string normalize_encoding(std::string_view name) {
    std::string out;
    for (char ch : name) {
        char c = static_cast<char>(to_lower(static_cast<unsigned char>(ch)));
        if (c == '-' || c == '_') {
            if (!out.empty() && out.back() != '_') out += '_';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

bool is_known_encoding(std::string_view normalized) {
    for (size_t p = 0; p < kKnownEncodings.size();) {
        size_t end = kKnownEncodings.find(' ', p);
        if (end == std::string_view::npos) end = kKnownEncodings.size();
        if (kKnownEncodings.substr(p, end - p) == normalized) return true;
        p = end + 1;
    }
    return false;
}

bool is_ascii_encoding(std::string_view normalized) {
    for (std::string_view name : kAsciiEncodings) {
        if (name == normalized) return true;
    }
    return false;
}

// The spellings of UTF-8 and Latin-1 that count as those encodings without
// a codec lookup; any other name is kept as written.
std::string normal_encoding_name(std::string_view name) {
    std::string buf;
    for (size_t i = 0; i < name.size() && i < 12; ++i) {
        buf +=
            name[i] == '_' ? '-' : static_cast<char>(to_lower(static_cast<unsigned char>(name[i])));
    }
    std::string_view b = buf;
    if (b == "utf-8" || b.starts_with("utf-8-")) return "utf-8";
    if (b == "latin-1" || b == "iso-8859-1" || b == "iso-latin-1" || b.starts_with("latin-1-") ||
        b.starts_with("iso-8859-1-") || b.starts_with("iso-latin-1-"))
        return "iso-8859-1";
    return std::string(name);
}

// The encoding named by a "coding[:=]" declaration in a comment that is
// alone on its line; nullopt when the line holds none.
std::optional<std::string> coding_spec(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f'))
        ++i;
    if (i >= line.size() || line[i] != '#') return std::nullopt;
    for (; i + 6 <= line.size(); ++i) {
        if (line.substr(i, 6) != "coding") continue;
        size_t t = i + 6;
        if (t >= line.size() || (line[t] != ':' && line[t] != '=')) continue;
        do {
            ++t;
        } while (t < line.size() && (line[t] == ' ' || line[t] == '\t'));
        size_t begin = t;
        while (t < line.size() && (is_ascii_letter(static_cast<unsigned char>(line[t])) ||
                                   is_digit(static_cast<unsigned char>(line[t])) ||
                                   line[t] == '-' || line[t] == '_' || line[t] == '.'))
            ++t;
        if (t > begin) return normal_encoding_name(line.substr(begin, t - begin));
    }
    return std::nullopt;
}

// True when the line holds nothing but blanks and a comment.
bool is_comment_or_blank_line(std::string_view line) {
    for (char c : line) {
        if (c == '#' || c == '\n' || c == '\r') return true;
        if (c != ' ' && c != '\t' && c != '\f') return false;
    }
    return true;
}

bool is_utf8_name(std::string_view normalized) {
    return normalized == "utf_8" || normalized == "utf8" || normalized == "u8" ||
           normalized == "utf" || normalized == "cp65001" || normalized == "utf_8_sig" ||
           normalized == "utf8_ucs2" || normalized == "utf8_ucs4";
}

// Keeps the problem of the earliest line.
void add_problem(std::optional<SourceProblem>& problem, size_t line_start, size_t offset,
                 std::string message) {
    if (problem && problem->line_start <= line_start) return;
    problem = SourceProblem{static_cast<uint32_t>(line_start), static_cast<uint32_t>(offset),
                            std::move(message)};
}

size_t line_start_of(std::string_view text, size_t p) {
    while (p > 0 && text[p - 1] != '\n' && text[p - 1] != '\r')
        --p;
    return p;
}

// Reads an encoding declaration on the first line, or on the second when
// the first holds only a comment or blanks. Returns the declared name
// when it is a known encoding other than UTF-8.
std::string check_encoding_declaration(std::string_view source,
                                       std::optional<SourceProblem>& problem) {
    bool bom = source.starts_with("\xEF\xBB\xBF");
    size_t line_start = bom ? 3 : 0;
    for (int line = 0; line < 2 && line_start < source.size(); ++line) {
        size_t line_end = line_start;
        while (line_end < source.size() && source[line_end] != '\n' && source[line_end] != '\r')
            ++line_end;
        std::string_view text = source.substr(line_start, line_end - line_start);
        if (auto spec = coding_spec(text)) {
            if (*spec == "utf-8") return {};
            if (bom) {
                add_problem(problem, line_start, line_start,
                            "encoding problem: " + *spec + " with BOM");
                return {};
            }
            std::string normalized = normalize_encoding(*spec);
            std::string undotted = normalized;
            for (char& c : undotted)
                c = c == '.' ? '_' : c;
            if (!is_known_encoding(normalized) && !is_known_encoding(undotted)) {
                add_problem(problem, line_start, line_start, "unknown encoding: " + *spec);
                return {};
            }
            return *spec;
        }
        if (!is_comment_or_blank_line(text)) return {};
        line_start = line_end;
        if (line_start < source.size() && source[line_start] == '\r') ++line_start;
        if (line_start < source.size() && source[line_start] == '\n') ++line_start;
    }
    return {};
}

}  // namespace

std::optional<SourceProblem> find_source_problem(std::string_view source) {
    std::optional<SourceProblem> problem;
    std::string declared = check_encoding_declaration(source, problem);
    std::string normalized = normalize_encoding(declared);
    bool ascii = is_ascii_encoding(normalized);
    size_t invalid = first_invalid_utf8(source);
    size_t nul = source.find('\0');
    if (ascii) {
        for (size_t i = 0; i < source.size() && i < invalid; ++i) {
            if (static_cast<unsigned char>(source[i]) >= 0x80) {
                invalid = i;
                break;
            }
        }
    }
    size_t bad = nul < invalid ? nul : invalid;
    if (bad >= source.size()) return problem;
    char buffer[160];
    unsigned byte = static_cast<unsigned char>(source[bad]);
    if (bad == nul) {
        std::snprintf(buffer, sizeof buffer, "source code cannot contain null bytes");
    } else if (ascii) {
        std::snprintf(
            buffer, sizeof buffer,
            "'ascii' codec can't decode byte 0x%02x in position %zu: ordinal not in range(128)",
            byte, bad);
    } else if (declared.empty() || is_utf8_name(normalized)) {
        std::snprintf(buffer, sizeof buffer,
                      "Non-UTF-8 code starting with '\\x%02x', but no encoding declared", byte);
    } else {
        // Offsets and columns are those of the UTF-8 text, so other
        // encodings are not decoded.
        std::snprintf(buffer, sizeof buffer,
                      "Non-UTF-8 code starting with '\\x%02x': the declared encoding '%.40s' "
                      "is not supported, "
                      "only UTF-8",
                      byte, declared.c_str());
    }
    add_problem(problem, line_start_of(source, bad), bad, buffer);
    return problem;
}

}  // namespace dovo::py
