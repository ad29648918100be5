/*
 * Renders duplication results as terminal text. Each finding becomes a block with a headline,
 * classification lines and its source excerpts behind a numbered gutter. The summary follows as
 * tables drawn with box-drawing characters. Colour comes from a TextPalette of ANSI SGR codes,
 * which Color::Off replaces with a default-constructed palette. Table columns are sized to their
 * widest cell, counted in code points, so multibyte text stays aligned. render_summary_text
 * chooses a banner, then always draws the totals table, and adds the breakdown and hotspot tables
 * only when there is something to show. render_text_plain writes a separate short uncoloured form
 * straight from a Report.
 */
#include "reports/text.h"
#include "common/path_text.h"

#include <algorithm>
#include <charconv>

#include "common/utf8.h"
#include "preparation/physical_lines.h"

namespace dovo {

// Any value other than Off gets the coloured palette. 31 to 36 are the standard red, green,
// yellow, blue, magenta and cyan foregrounds, and "38;5;208" selects from the 256-colour table.
TextPalette text_palette(Color color) {
    if (color == Color::Off) return TextPalette{};
    return TextPalette{
        .code = {.bold = true, .foreground = "33"},
        .headline = {.bold = true, .foreground = "31"},
        .clean = {.bold = true, .foreground = "32"},
        .label = {.bold = true},
        .classification = {.bold = true, .foreground = "35"},
        .distribution = {.bold = true, .foreground = "34"},
        .count = {.bold = true, .foreground = "38;5;208"},
        .path = {.bold = true, .foreground = "36"},
        .range = {.foreground = "36"},
        .gutter = {.dim = true},
    };
}

// Bold, dim and foreground each get their own escape sequence. The foreground string is inserted
// between ESC[ and m unchanged, so it must be a valid parameter list.
void open_style(std::string& out, const TextStyle& style) {
    if (style.bold) out += "\x1b[1m";
    if (style.dim) out += "\x1b[2m";
    if (style.foreground) {
        out += "\x1b[";
        out += *style.foreground;
        out += 'm';
    }
}

// A single ESC[0m resets every attribute. Styles must therefore not be nested: closing an inner
// style would also drop the outer one.
void close_style(std::string& out, const TextStyle& style) {
    if (!style.is_plain()) out += "\x1b[0m";
}

void append_styled(std::string& out, const TextStyle& style, std::string_view text) {
    open_style(out, style);
    out += text;
    close_style(out, style);
}

// 24 bytes hold the 20 digits of the largest uint64_t, so the conversion cannot run out of room
// and ptr marks the end of the digits.
void append_decimal(std::string& out, uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Rounds to two decimals, so 200.0 / 3.0 prints as "66.67".
void append_fixed2(std::string& out, double value) {
    char buffer[400];  // room for the widest double in fixed notation
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    out.append(buffer, result.ptr);
}

// A comma goes before each digit whose count of remaining digits is a multiple of three. For
// 1234567 that falls before indices 1 and 4, giving "1,234,567". Numbers under 1000 stay
// unchanged.
std::string format_count(uint64_t count) {
    std::string digits;
    append_decimal(digits, count);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

namespace {

// Only exactly 1 takes the singular, so zero reads as "0 lines".
std::string_view plural(uint64_t count, std::string_view one, std::string_view many) {
    return count == 1 ? one : many;
}

// A source line's gutter: four spaces, the number right-aligned in four
// characters (wider numbers whole), then " | ".
void append_gutter(std::string& out, uint64_t number, const TextStyle& style) {
    // For 7 the width is 1 and three spaces are padded. For 12345 nothing is padded and the bar
    // moves one column right.
    open_style(out, style);
    out += "    ";
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    const auto width = static_cast<size_t>(result.ptr - buffer);
    if (width < 4) out.append(4 - width, ' ');
    out.append(buffer, result.ptr);
    out += " | ";
    close_style(out, style);
}

// The header line shows the path, passed through terminal_text, and its start-end range. Without
// source text the location stops there. Otherwise every line of the source is printed, numbered
// from start_line.
void append_location(std::string& out, const Location& location, const TextPalette& palette) {
    out += "  ";
    append_styled(out, palette.path, terminal_text(location.path));
    open_style(out, palette.range);
    out += ':';
    append_decimal(out, location.start_line);
    out += '-';
    append_decimal(out, location.end_line);
    close_style(out, palette.range);
    out += '\n';
    if (!location.source) return;
    std::string_view rest = *location.source;
    std::string_view line;
    // Numbering advances once per line that next_line yields and ends when the source runs out,
    // whatever end_line says.
    for (uint64_t number = location.start_line; next_line(rest, line); ++number) {
        append_gutter(out, number, palette.gutter);
        out += line;
        out += '\n';
    }
}

}  // namespace

// The headline's plural follows finding.lines and the file word's plural follows finding.files.
// The classification words come from context_text, scope_text and distribution_text. A blank line
// separates the header from the locations, and another ends the block.
void append_finding_block(std::string& out, const Finding& finding, const TextPalette& palette) {
    append_styled(out, palette.code, finding.code);
    out += ' ';
    open_style(out, palette.headline);
    append_decimal(out, finding.lines);
    out += " duplicated ";
    out += plural(finding.lines, "line", "lines");
    close_style(out, palette.headline);
    out += '\n';

    append_styled(out, palette.label, "Context:");
    out += ' ';
    append_styled(out, palette.classification, context_text(finding.context));
    out += '\n';
    append_styled(out, palette.label, "Scope:");
    out += ' ';
    append_styled(out, palette.classification, scope_text(finding.scope));
    out += '\n';

    append_styled(out, palette.label, "Occurrences:");
    out += ' ';
    // Only the two numbers take the label style; "across" and the file word stay plain between
    // them.
    open_style(out, palette.label);
    append_decimal(out, finding.occurrences);
    close_style(out, palette.label);
    out += " across ";
    open_style(out, palette.label);
    append_decimal(out, finding.files);
    close_style(out, palette.label);
    out += ' ';
    out += plural(finding.files, "file", "files");
    out += ' ';
    open_style(out, palette.distribution);
    out += '(';
    out += distribution_text(finding.distribution);
    out += ')';
    close_style(out, palette.distribution);
    out += "\n\n";

    for (const Location& location : finding.locations)
        append_location(out, location, palette);
    out += '\n';
}

// The findings and the summary share one palette, so the colour setting applies to the whole
// output.
std::string render_text_with_summary(std::span<const Finding> findings, const Summary& summary,
                                     Color color) {
    const TextPalette palette = text_palette(color);
    std::string out;
    for (const Finding& finding : findings)
        append_finding_block(out, finding, palette);
    render_summary_text(out, summary, palette);
    return out;
}

std::string render_summary_only(const Summary& summary, Color color) {
    std::string out;
    render_summary_text(out, summary, text_palette(color));
    return out;
}

// ---- tables ----

void write_border(std::string& out, std::span<const size_t> widths, const BorderGlyphs& glyphs) {
    // Each column gets width+2 rules to cover the one space that write_row puts on either side of
    // a cell. For widths {3, 5} this gives left, 5 rules, middle, 7 rules, right.
    out += glyphs.left;
    for (size_t i = 0; i < widths.size(); ++i) {
        for (size_t n = 0; n < widths[i] + 2; ++n)
            out += "\u2500";
        out += i + 1 < widths.size() ? glyphs.middle : glyphs.right;
    }
    // With no columns, the loop writes nothing, so the right corner is added here and the line
    // still closes.
    if (widths.empty()) out += glyphs.right;
    out += '\n';
}

void write_row(std::string& out, std::span<const size_t> widths, std::span<const Column> columns,
               std::span<const Cell> cells) {
    // A row with fewer cells than columns gets blank cells, which are still padded to their
    // column's width.
    static const Cell blank{};
    out += "\u2502";
    for (size_t i = 0; i < columns.size() && i < widths.size(); ++i) {
        const Cell& cell = i < cells.size() ? cells[i] : blank;
        // Length is counted in code points so UTF-8 text lines up. Padding is clamped at zero when
        // a cell is wider than its width.
        const size_t length = count_code_points(cell.text);
        const size_t padding = widths[i] > length ? widths[i] - length : 0;
        out += ' ';
        // Right alignment pads before the text and Left pads after it.
        if (columns[i].alignment == Alignment::Right) out.append(padding, ' ');
        append_styled(out, cell.style, cell.text);
        if (columns[i].alignment == Alignment::Left) out.append(padding, ' ');
        out += " \u2502";
    }
    out += '\n';
}

// Each width is the widest of the header and every row's cell in that column. The header counts
// even when hidden, which is why the totals table uses empty headers. Output order: top border,
// optional header row and separator, the rows, bottom border.
void render_table(std::string& out, std::span<const Column> columns, std::span<const Row> rows,
                  const TextStyle& header_style, TableHeader header) {
    std::vector<size_t> widths;
    widths.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        size_t width = count_code_points(columns[i].header);
        for (const Row& row : rows) {
            if (i < row.cells.size()) width = std::max(width, count_code_points(row.cells[i].text));
        }
        widths.push_back(width);
    }
    write_border(out, widths, kTopBorder);
    if (header == TableHeader::Shown) {
        std::vector<Cell> cells;
        cells.reserve(columns.size());
        for (const Column& column : columns)
            cells.push_back(Cell{column.header, header_style});
        write_row(out, widths, columns, cells);
        write_border(out, widths, kSeparator);
    }
    for (const Row& row : rows) {
        // This draws the rules that start the Scope and Distribution sections of the breakdown
        // table.
        if (row.separator_above) write_border(out, widths, kSeparator);
        write_row(out, widths, columns, row.cells);
    }
    write_border(out, widths, kBottomBorder);
}

namespace {

// part / whole * 100 with two decimals and a percent sign; 0.00% of nothing.
std::string percent_text(uint64_t part, uint64_t whole) {
    // One of three gives 33.33%.
    const double share =
        whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole) * 100.0;
    std::string text;
    append_fixed2(text, share);
    text += '%';
    return text;
}

}  // namespace

// Builds four cells: the dimension unstyled, the value in the given style, the count grouped with
// commas, and its percent of total. Separator::Above becomes separator_above.
Row breakdown_row(std::string_view dimension, std::string_view value, uint64_t count,
                  uint64_t total, const TextStyle& value_style, const TextPalette& palette,
                  Separator separator) {
    return Row{
        {Cell{std::string(dimension), TextStyle{}}, Cell{std::string(value), value_style},
         Cell{format_count(count), palette.count}, Cell{percent_text(count, total), palette.label}},
        separator == Separator::Above};
}

namespace {

void append_heading(std::string& out, std::string_view heading, const TextPalette& palette) {
    append_styled(out, palette.label, heading);
    out += "\n\n";
}

// The share is added only when files is nonzero; 2 of 1200 reads "2 (0.17%)". The three duplicate
// counts use the headline and count styles when groups exist and the clean style otherwise.
void append_totals_table(std::string& out, const Summary& summary, const TextPalette& palette) {
    const bool found = summary.duplicate_groups > 0;
    std::string with_duplicates = format_count(summary.files_with_duplicates);
    if (summary.files > 0) {
        with_duplicates += " (";
        with_duplicates += percent_text(summary.files_with_duplicates, summary.files);
        with_duplicates += ')';
    }
    std::string duplication;
    append_fixed2(duplication, summary.duplication_percent);
    duplication += '%';

    // Empty headers keep the column widths set by the cells alone, and the header row is hidden.
    const Column columns[] = {{"", Alignment::Left}, {"", Alignment::Right}};
    const auto row = [](std::string_view label, std::string value, const TextStyle& style) {
        return Row{{Cell{std::string(label), TextStyle{}}, Cell{std::move(value), style}}, false};
    };
    const Row rows[] = {
        row("Files analyzed", format_count(summary.files), TextStyle{}),
        row("Files with duplicates", std::move(with_duplicates), palette.label),
        row("Source lines", format_count(summary.source_lines), TextStyle{}),
        row("Analyzed lines", format_count(summary.analyzed_lines), TextStyle{}),
        row("Duplicate groups", format_count(summary.duplicate_groups),
            found ? palette.headline : palette.clean),
        row("Occurrences", format_count(summary.occurrences),
            found ? palette.count : palette.clean),
        row("Duplicate lines", format_count(summary.duplicate_lines),
            found ? palette.headline : palette.clean),
        row("Duplication", std::move(duplication), palette.label),
    };
    render_table(out, columns, rows, palette.label, TableHeader::Hidden);
}

// Every percent uses duplicate_groups as its base. The dimension name appears only on the first
// row of its section.
void append_breakdown_table(std::string& out, const Summary& summary, const TextPalette& palette) {
    const uint64_t total = summary.duplicate_groups;
    const TextStyle& kind = palette.classification;
    const TextStyle& spread = palette.distribution;
    const Row rows[] = {
        breakdown_row("Context", "executable", summary.context.executable, total, kind, palette,
                      Separator::None),
        breakdown_row("", "declarative", summary.context.declarative, total, kind, palette,
                      Separator::None),
        breakdown_row("", "mixed", summary.context.mixed, total, kind, palette, Separator::None),
        breakdown_row("Scope", "function", summary.scope.function, total, kind, palette,
                      Separator::Above),
        breakdown_row("", "module", summary.scope.module, total, kind, palette, Separator::None),
        breakdown_row("", "class", summary.scope.class_, total, kind, palette, Separator::None),
        breakdown_row("", "mixed", summary.scope.mixed, total, kind, palette, Separator::None),
        breakdown_row("Distribution", "cross-file", summary.distribution.cross_file, total, spread,
                      palette, Separator::Above),
        breakdown_row("", "same-file", summary.distribution.same_file, total, spread, palette,
                      Separator::None),
        breakdown_row("", "hybrid", summary.distribution.hybrid, total, spread, palette,
                      Separator::None),
    };
    const Column columns[] = {{"Dimension", Alignment::Left},
                              {"Value", Alignment::Left},
                              {"Groups", Alignment::Right},
                              {"Percent", Alignment::Right}};
    render_table(out, columns, rows, palette.label, TableHeader::Shown);
}

// Rows keep the order of summary.hotspots. Paths go through terminal_text just as the finding
// blocks' paths do.
void append_hotspot_table(std::string& out, const Summary& summary, const TextPalette& palette) {
    std::vector<Row> rows;
    rows.reserve(summary.hotspots.size());
    for (const Hotspot& hotspot : summary.hotspots) {
        rows.push_back(Row{{Cell{terminal_text(hotspot.path), palette.path},
                            Cell{format_count(hotspot.groups), palette.count},
                            Cell{format_count(hotspot.occurrences), palette.count}},
                           false});
    }
    const Column columns[] = {
        {"Path", Alignment::Left}, {"Groups", Alignment::Right}, {"Occurrences", Alignment::Right}};
    render_table(out, columns, rows, palette.label, TableHeader::Shown);
}

}  // namespace

// An incomplete scan takes priority, so it shows its error banner even with zero groups, for
// example "Scan incomplete: 1 source processing error.". A complete scan with no groups gets the
// clean line instead. A complete scan with groups has no banner. The breakdown is skipped when
// there are no groups and the hotspot table when the list is empty, and a newline goes before each
// one drawn.
void render_summary_text(std::string& out, const Summary& summary, const TextPalette& palette) {
    if (!summary.complete) {
        const uint64_t errors = summary.errors.size();
        open_style(out, palette.headline);
        out += "Scan incomplete: ";
        append_decimal(out, errors);
        out += " source processing ";
        out += plural(errors, "error", "errors");
        out += '.';
        close_style(out, palette.headline);
        out += "\n\n";
    } else if (summary.duplicate_groups == 0) {
        append_styled(out, palette.clean, "No duplicate code found.");
        out += "\n\n";
    }
    append_heading(out, "Summary", palette);
    append_totals_table(out, summary, palette);
    if (summary.duplicate_groups > 0) {
        out += '\n';
        append_heading(out, "Breakdown", palette);
        append_breakdown_table(out, summary, palette);
    }
    if (!summary.hotspots.empty()) {
        out += '\n';
        append_heading(out, "Hotspots", palette);
        append_hotspot_table(out, summary, palette);
    }
}

// Always plain, whatever the colour setting. Which message appears depends on whether
// report.findings is empty, while the number shown comes from duplicate_groups. The lines line is
// always written; 12 lines at 13.333… percent read "12 duplicate lines (13.33%).".
std::string render_text_plain(const Report& report) {
    const TextPalette palette = text_palette(Color::Off);
    std::string out;
    for (const Finding& finding : report.findings)
        append_finding_block(out, finding, palette);
    if (report.findings.empty()) {
        out += "No duplicate code found.\n";
    } else {
        out += "Found ";
        append_decimal(out, report.duplicate_groups);
        out += report.duplicate_groups == 1 ? " duplicate group.\n" : " duplicate groups.\n";
    }
    append_decimal(out, report.duplicate_lines);
    out += report.duplicate_lines == 1 ? " duplicate line (" : " duplicate lines (";
    append_fixed2(out, report.duplication_percent);
    out += "%).\n";
    return out;
}

}  // namespace dovo
