#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report.h"
#include "reports/summary.h"

namespace dovo {

enum class Color : uint8_t { Off, On };

// Text effects plus an optional foreground colour, written as ECMA-48 SGR
// sequences; a style with neither is plain and writes nothing around text.
struct TextStyle {
    bool bold = false;
    bool dim = false;
    std::optional<std::string_view> foreground{};  // SGR parameters, e.g. "33" or "38;5;208"

    bool is_plain() const { return !bold && !dim && !foreground; }
};

// The ten styles shared by the text and summary renderers.
struct TextPalette {
    TextStyle code;
    TextStyle headline;
    TextStyle clean;
    TextStyle label;
    TextStyle classification;
    TextStyle distribution;
    TextStyle count;
    TextStyle path;
    TextStyle range;
    TextStyle gutter;
};

// Every style plain when colour is off.
TextPalette text_palette(Color color);

// A styled piece is opened, its text appended, then closed; the split lets a
// formatted piece go straight into the buffer.
void open_style(std::string& out, const TextStyle& style);
void close_style(std::string& out, const TextStyle& style);
void append_styled(std::string& out, const TextStyle& style, std::string_view text);

// Appends a finding's block: headline, classification, locations with their
// source lines, and an empty line after the last location.
void append_finding_block(std::string& out, const Finding& finding, const TextPalette& palette);

// The finding blocks followed by the summary section.
std::string render_text_with_summary(std::span<const Finding> findings, const Summary& summary,
                                     Color color);

// Appends the status line, the summary table, the breakdown and hotspots.
void render_summary_text(std::string& out, const Summary& summary, const TextPalette& palette);

std::string render_summary_only(const Summary& summary, Color color);

// The finding blocks without colour and a two-line footer, for report files.
std::string render_text_plain(const Report& report);

// Tables drawn with box-drawing characters.
enum class Alignment : uint8_t { Left, Right };
enum class TableHeader : uint8_t { Hidden, Shown };
enum class Separator : uint8_t { None, Above };

struct Column {
    std::string header;
    Alignment alignment = Alignment::Left;
};

struct Cell {
    std::string text;
    TextStyle style{};
};

struct Row {
    std::vector<Cell> cells;
    bool separator_above = false;
};

// The three characters of one horizontal line: left end, between columns, right end.
struct BorderGlyphs {
    std::string_view left;
    std::string_view middle;
    std::string_view right;
};

inline constexpr BorderGlyphs kTopBorder{"\u250c", "\u252c", "\u2510"};
inline constexpr BorderGlyphs kSeparator{"\u251c", "\u253c", "\u2524"};
inline constexpr BorderGlyphs kBottomBorder{"\u2514", "\u2534", "\u2518"};

void render_table(std::string& out, std::span<const Column> columns, std::span<const Row> rows,
                  const TextStyle& header_style, TableHeader header);
void write_border(std::string& out, std::span<const size_t> widths, const BorderGlyphs& glyphs);
// Writes as many cells as there are columns; missing cells are left blank.
void write_row(std::string& out, std::span<const size_t> widths, std::span<const Column> columns,
               std::span<const Cell> cells);
// One breakdown line: dimension, value, count and its share of `total` groups.
Row breakdown_row(std::string_view dimension, std::string_view value, uint64_t count,
                  uint64_t total, const TextStyle& value_style, const TextPalette& palette,
                  Separator separator);

// Decimal digits with "," between groups of three: 1234567 gives "1,234,567".
std::string format_count(uint64_t count);

// "{:.2}": two digits after the point.
void append_fixed2(std::string& out, double value);
void append_decimal(std::string& out, uint64_t value);

}  // namespace dovo
