#include "preparation/normalize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/line_hash.h"
#include "common/path_text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "preparation/physical_lines.h"

namespace dovo {
namespace {

// Tokens a worker keeps room for from one file to the next: 12 MiB, many
// times what a large real module needs.
constexpr size_t kKeptTokens = size_t{1} << 20;

constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();

bool is_word_character(char32_t c) {
    if (c < 0x80) {
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
               (c >= 'A' && c <= 'Z');
    }
    return is_alphabetic(c) || is_numeric(c);
}

// What one byte of a line says on its own: an ASCII word character makes
// the line significant, an ASCII blank is trimmed at its ends, and a byte
// from 0x80 up starts a sequence that must be decoded to tell.
enum class ByteKind : uint8_t { Other, Word, Blank, Wide };

const std::array<ByteKind, 256> kByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (byte >= 0x80) {
            kinds[byte] = ByteKind::Wide;
        } else if (is_word_character(byte)) {
            kinds[byte] = ByteKind::Word;
        } else if (is_white_space(byte)) {
            kinds[byte] = ByteKind::Blank;
        }
    }
    return kinds;
}();

ByteKind kind_of(char byte) {
    return kByteKinds[static_cast<unsigned char>(byte)];
}

bool is_significant(std::string_view text) {
    for (size_t offset = 0; offset < text.size();) {
        const ByteKind kind = kind_of(text[offset]);
        if (kind == ByteKind::Word) return true;
        if (kind != ByteKind::Wide) {
            ++offset;
            continue;
        }
        Utf8Step step = decode_utf8(text, offset);
        if (step.valid && is_word_character(step.code_point)) return true;
        offset += step.length;
    }
    return false;
}

// The end of the run of spaces at the start of `text`, of which `readable`
// bytes (at least its size) may be loaded: indentation is most of what a
// line loses to trimming, and it is skipped 16 bytes at a time.
size_t skip_indentation(std::string_view text, size_t readable) {
    size_t from = 0;
#if defined(__SSE2__)
    const __m128i spaces = _mm_set1_epi8(' ');
    for (; from + 16 <= readable; from += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const auto others =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, spaces))) ^ 0xFFFFu;
        if (others != 0)
            return std::min<size_t>(from + static_cast<size_t>(std::countr_zero(others)),
                                    text.size());
        if (from + 16 >= text.size()) return text.size();
    }
#endif
    while (from < text.size() && text[from] == ' ')
        ++from;
    return from;
}

// trim_white_space for the usual line, whose ends are ASCII: a byte beyond
// ASCII at either end, after its ASCII blanks, leaves the whole text to
// trim_white_space, which decodes.
std::string_view trim_line(std::string_view text, size_t readable) {
    const char* bytes = text.data();
    const size_t size = text.size();
    size_t first = skip_indentation(text, readable);
    ByteKind kind = ByteKind::Blank;
    while (first < size && (kind = kind_of(bytes[first])) == ByteKind::Blank)
        ++first;
    if (first == size) return {bytes + size, 0};
    if (kind == ByteKind::Wide) return trim_white_space(text);
    // bytes[first] is neither blank nor wide, so this stops there at the latest.
    size_t last = size;
    while ((kind = kind_of(bytes[last - 1])) == ByteKind::Blank)
        --last;
    if (kind == ByteKind::Wide) return trim_white_space(text);
    return {bytes + first, last - first};
}

// Copies a line's text with one or two 16-byte moves when it is short
// enough, as most are: `readable` bytes may be read from its start, and 16
// bytes may be written at `to` whatever its length.
void copy_line(char* to, std::string_view text, size_t readable) {
    const char* from = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    if (size <= 16 && readable >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        return;
    }
    if (size > 16 && size <= 32) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), head);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size - 16), tail);
        return;
    }
#endif
    std::memcpy(to, from, size);
}

// Walks the physical lines of one text once, keeping a cursor into each of
// the analysis lists, since all three are sorted by offset. The lines and
// their hashes go to the scratch buffers; the segments, and the count of
// physical lines, to the file.
class LineWalker {
  public:
    LineWalker(std::string_view text, const AnalysisResult& analysis, SuppressionMode suppression,
               PreparationScratch& scratch, PreparedFile& file)
        : text_(text),
          near_limits_(text.size() >= kU32Max),
          analysis_(analysis),
          file_(file),
          normalized_(scratch.normalized),
          lines_(scratch.lines),
          hashes_(scratch.hashes),
          next_removal_(analysis.removals.data()),
          removals_end_(next_removal_ + analysis.removals.size()),
          next_region_(analysis.regions.data()),
          regions_end_(next_region_ + analysis.regions.size()),
          // In audit mode no event applies: the walk starts past them all.
          next_event_(suppression == SuppressionMode::Apply
                          ? analysis.suppressions.data()
                          : analysis.suppressions.data() + analysis.suppressions.size()),
          events_end_(analysis.suppressions.data() + analysis.suppressions.size()),
          active_(scratch.active),
          pieces_(scratch.pieces),
          cuts_(scratch.cuts),
          ordered_(scratch.ordered),
          enclosing_(scratch.enclosing),
          kept_(scratch.kept) {
        // Every kept line is at most its own content and a "\n", so the text's
        // size and one "\n" for a last line without one bound the result;
        // copy_line may write 16 bytes past its end.
        if (normalized_.size() < text.size() + 1 + 16) normalized_.resize(text.size() + 1 + 16);
        lines_.clear();
        hashes_.clear();
        active_.clear();
    }

    // Empty on success, else the limit that was exceeded.
    std::string_view run() {
        uint64_t index = 0;
        for (size_t start = 0; start < text_.size(); ++index) {
            PhysicalLine line = physical_line_at(text_, start);
            if (line.content_end == line.start) {
                // Nothing to keep, and the removals are caught up with by the next line.
            } else if (suppressed_) {
                skip_removals_before(line.content_end);
            } else if (std::string_view error = keep_line(line, index); !error.empty()) {
                return error;
            }
            apply_events_before(line.end);
            start = line.end;
        }
        close_segment();
        file_.source_lines = index;
        return {};
    }

    // The lines' texts, each followed by "\n".
    std::string_view normalized() const { return {normalized_.data(), written_}; }

  private:
    void skip_removals_before(size_t offset) {
        while (next_removal_ != removals_end_ && next_removal_->end <= offset) {
            ++next_removal_;
        }
    }

    // The parts of the line's content outside every removal range.
    void collect_pieces(const PhysicalLine& line) {
        pieces_.clear();
        skip_removals_before(line.start);
        size_t cursor = line.start;
        while (next_removal_ != removals_end_ && next_removal_->start < line.content_end) {
            const ByteRange& range = *next_removal_;
            size_t piece_end = std::max<size_t>(range.start, line.start);
            if (cursor < piece_end) pieces_.push_back({cursor, piece_end});
            cursor = std::max<size_t>(cursor, std::min<size_t>(range.end, line.content_end));
            if (range.end > line.content_end) break;  // continues on the next line
            ++next_removal_;
        }
        if (cursor < line.content_end) pieces_.push_back({cursor, line.content_end});
    }

    // The line's text outside the removals, trimmed, and how many bytes may
    // be read from its start. A line in one piece, the usual case, is
    // trimmed where it stands; the pieces of any other are joined in kept_.
    struct KeptText {
        std::string_view text;
        size_t readable = 0;
    };

    KeptText kept_text(bool one_piece) {
        std::string_view buffer = text_;
        std::string_view text;
        if (one_piece) {
            const LinePiece piece = pieces_[0];
            text = trim_line(buffer.substr(piece.start, piece.end - piece.start),
                             buffer.size() - piece.start);
        } else {
            if (pieces_.empty()) return {};
            kept_.clear();
            for (const LinePiece& piece : pieces_)
                kept_.append(text_.substr(piece.start, piece.end - piece.start));
            buffer = kept_;
            text = trim_line(buffer, buffer.size());
        }
        return {text, static_cast<size_t>(buffer.data() + buffer.size() - text.data())};
    }

    std::string_view keep_line(const PhysicalLine& line, uint64_t index) {
        collect_pieces(line);
        const bool one_piece = pieces_.size() == 1;
        const auto [text, readable] = kept_text(one_piece);
        if (text.empty()) return {};

        if (near_limits_) {
            if (lines_.size() >= kU32Max) return kTooManyNormalizedLines;
            if (written_ + text.size() > kU32Max) return kNormalizedTooLong;
            if (index > kU32Max) return kTooManySourceLines;
        }

        if (!segment_open_) {
            segment_open_ = true;
            segment_start_ = static_cast<uint32_t>(lines_.size());
        }
        NormalizedLine out;
        out.start = static_cast<uint32_t>(written_);
        out.end = static_cast<uint32_t>(written_ + text.size());
        update_active_regions(line);
        if (!one_piece || !classify_inside_all(out, text)) classify(out);
        out.significant = is_significant(text);
        out.source_line = static_cast<uint32_t>(index);
        lines_.push_back(out);
        hashes_.push_back(line_hash(text));
        char* to = normalized_.data() + written_;
        copy_line(to, text, readable);
        to[text.size()] = '\n';
        written_ += text.size() + 1;
        return {};
    }

    // Most lines end no region and start at most one, so the summary of the
    // active regions is rebuilt only when one ends, and otherwise added to.
    void update_active_regions(const PhysicalLine& line) {
        const std::vector<StructuralRegion>& regions = analysis_.regions;
        if (earliest_end_ <= line.start) {
            std::erase_if(active_, [&](uint32_t i) { return regions[i].end <= line.start; });
            latest_start_ = 0;
            earliest_end_ = kU32Max;
            top_ = nullptr;
            for (uint32_t i : active_)
                summarize(regions[i]);
        }
        for (; next_region_ != regions_end_ && next_region_->start < line.content_end;
             ++next_region_) {
            if (next_region_->end > line.start) {
                active_.push_back(static_cast<uint32_t>(next_region_ - regions.data()));
                summarize(*next_region_);
            }
        }
    }

    // Adds a region, in activation order, to the bounds every active region
    // spans and to the innermost one (latest start, then earliest end, then
    // earliest statement).
    void summarize(const StructuralRegion& region) {
        latest_start_ = std::max<uint64_t>(latest_start_, region.start);
        earliest_end_ = std::min<uint64_t>(earliest_end_, region.end);
        if (!top_ || region.start > top_->start ||
            (region.start == top_->start && region.end < top_->end)) {
            top_ = &region;
        }
    }

    // The common case of a line in one piece whose text every active region
    // spans: region bounds then fall only in the blanks around the text, so
    // the one non-blank stretch takes the innermost region, the one the
    // sweep below would leave on top of its stack (latest start, then
    // earliest end, then earliest statement). False when that does not hold.
    bool classify_inside_all(NormalizedLine& out, std::string_view text) const {
        const size_t start = static_cast<size_t>(text.data() - text_.data());
        const size_t end = start + text.size();
        if (latest_start_ > start || earliest_end_ < end) return false;
        out.context =
            !top_ || top_->executable ? LineContext::Executable : LineContext::Declarative;
        out.scope = top_ ? top_->scope : LineScope::Module;
        return true;
    }

    // Every non-blank stretch between cut points takes the executable flag
    // and scope of the innermost region around it. The cut points of the
    // whole line are sorted once and the stretches are swept left to right
    // with a stack of the regions around them, so a line holding thousands
    // of statements costs n log n, not n squared.
    void classify(NormalizedLine& out) {
        collect_cut_points();
        order_active_regions();
        enclosing_.clear();
        size_t next = 0;  // into ordered_
        size_t piece = 0;
        bool first = true;
        for (size_t k = 0; k + 1 < cuts_.size(); ++k) {
            const size_t a = cuts_[k];
            const size_t b = cuts_[k + 1];
            while (piece < pieces_.size() && pieces_[piece].end <= a)
                ++piece;
            if (piece == pieces_.size()) break;
            if (pieces_[piece].start > a) continue;  // a removed stretch between pieces
            for (; next < ordered_.size() && analysis_.regions[ordered_[next]].start <= a; ++next)
                push_enclosing(ordered_[next]);
            pop_enclosing_before(a);
            if (trim_white_space(text_.substr(a, b - a)).empty()) continue;
            auto [executable, scope] = innermost(a, b);
            LineContext context = executable ? LineContext::Executable : LineContext::Declarative;
            if (first) {
                out.context = context;
                out.scope = scope;
                first = false;
                continue;
            }
            if (out.context != context) out.context = LineContext::Mixed;
            out.scope = std::max(out.scope, scope);
        }
    }

    // The bounds of every piece and of every active region inside a piece.
    void collect_cut_points() {
        cuts_.clear();
        for (const LinePiece& piece : pieces_) {
            cuts_.push_back(piece.start);
            cuts_.push_back(piece.end);
        }
        for (uint32_t i : active_) {
            const StructuralRegion& region = analysis_.regions[i];
            cuts_.push_back(region.start);
            cuts_.push_back(region.end);
        }
        std::sort(cuts_.begin(), cuts_.end());
        cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
    }

    // Outer regions before the ones they contain; of two equal ranges the
    // earlier statement ends on top of the stack, as the innermost.
    void order_active_regions() {
        ordered_.assign(active_.begin(), active_.end());
        const std::vector<StructuralRegion>& regions = analysis_.regions;
        std::sort(ordered_.begin(), ordered_.end(), [&](uint32_t x, uint32_t y) {
            const StructuralRegion& l = regions[x];
            const StructuralRegion& r = regions[y];
            if (l.start != r.start) return l.start < r.start;
            if (l.end != r.end) return l.end > r.end;
            return x > y;
        });
    }

    void push_enclosing(uint32_t index) {
        pop_enclosing_before(analysis_.regions[index].start);
        enclosing_.push_back(index);
    }

    void pop_enclosing_before(size_t offset) {
        while (!enclosing_.empty() && analysis_.regions[enclosing_.back()].end <= offset)
            enclosing_.pop_back();
    }

    // Statements nest or stand apart, so the top of the stack is the
    // innermost region around the stretch. Should two regions ever overlap
    // without nesting, the stack cannot tell, and every active region is
    // asked instead.
    std::pair<bool, LineScope> innermost(size_t a, size_t b) const {
        if (enclosing_.empty()) return {true, LineScope::Module};
        const StructuralRegion& top = analysis_.regions[enclosing_.back()];
        if (top.start <= a && top.end >= b) return {top.executable, top.scope};
        const StructuralRegion* best = nullptr;
        for (uint32_t i : active_) {
            const StructuralRegion& region = analysis_.regions[i];
            if (region.start > a || region.end < b) continue;
            if (!best || region.end - region.start < best->end - best->start) best = &region;
        }
        if (!best) return {true, LineScope::Module};
        return {best->executable, best->scope};
    }

    void apply_events_before(size_t offset) {
        for (; next_event_ != events_end_ && next_event_->offset < offset; ++next_event_) {
            bool enable = next_event_->enable;
            if (suppressed_ && enable) {
                suppressed_ = false;
            } else if (!suppressed_ && !enable) {
                suppressed_ = true;
                close_segment();
            }
        }
    }

    // keep_line caps the line count at u32::MAX, so the end always fits.
    void close_segment() {
        if (!segment_open_) return;
        segment_open_ = false;
        auto end = static_cast<uint32_t>(lines_.size());
        if (end > segment_start_) file_.segments.push_back({segment_start_, end});
    }

    std::string_view text_;
    // A text shorter than u32::MAX has fewer lines, and fewer bytes in its
    // normalized lines with their "\n", than 32 bits count; only a longer
    // one needs the limits checked line by line.
    bool near_limits_;
    const AnalysisResult& analysis_;
    PreparedFile& file_;
    std::string& normalized_;  // sized for the whole text; written_ bytes of it are the result
    size_t written_ = 0;
    std::vector<NormalizedLine>& lines_;
    std::vector<uint32_t>& hashes_;
    // Cursors into the analysis lists: the first entry not passed yet, and
    // the end of its list.
    const ByteRange* next_removal_;
    const ByteRange* removals_end_;
    const StructuralRegion* next_region_;
    const StructuralRegion* regions_end_;
    const SuppressionEvent* next_event_;
    const SuppressionEvent* events_end_;
    std::vector<uint32_t>& active_;  // indices into analysis_.regions, in activation order
    // Of the active regions: the latest start, the earliest end (u32::MAX
    // when none is active) and the innermost.
    uint64_t latest_start_ = 0;
    uint64_t earliest_end_ = kU32Max;
    const StructuralRegion* top_ = nullptr;
    bool suppressed_ = false;
    bool segment_open_ = false;
    uint32_t segment_start_ = 0;
    std::vector<LinePiece>& pieces_;
    std::vector<size_t>& cuts_;
    std::vector<uint32_t>& ordered_;    // active_ with outer regions first
    std::vector<uint32_t>& enclosing_;  // the regions around the current stretch, innermost last
    std::string& kept_;
};

}  // namespace

std::string PrepareError::message() const {
    return display_path(path) + ": " + detail;
}

namespace {

// The walk into the scratch buffers, then its results copied out at their
// exact sizes. Empty on success, else the limit that was exceeded.
std::string_view walk_lines(std::string_view text, const AnalysisResult& analysis,
                            SuppressionMode suppression, PreparationScratch& scratch,
                            PreparedFile& file) {
    LineWalker walker(text, analysis, suppression, scratch, file);
    std::string_view error = walker.run();
    if (!error.empty()) return error;
    file.normalized.assign(walker.normalized());
    file.lines.assign(scratch.lines.begin(), scratch.lines.end());
    file.line_hashes.assign(scratch.hashes.begin(), scratch.hashes.end());
    return {};
}

Result<PreparedWithRegions, PrepareError> normalize_text(std::filesystem::path path,
                                                         std::string_view text,
                                                         const AnalysisResult& analysis,
                                                         SuppressionMode suppression,
                                                         PreparationScratch& scratch) {
    PreparedWithRegions result;
    if (suppression == SuppressionMode::Audit) {
        auto regions = derive_suppression_regions(text, analysis.suppressions);
        if (!regions) return fail(PrepareError{std::move(path), regions.error().message()});
        result.regions = std::move(*regions);
    }
    std::string_view error = walk_lines(text, analysis, suppression, scratch, result.file);
    if (!error.empty()) return fail(PrepareError{std::move(path), std::string(error)});
    result.file.path = std::move(path);
    return result;
}

}  // namespace

Result<PreparedWithRegions, PrepareError> normalize_analyzed(std::filesystem::path path,
                                                             std::string source,
                                                             const AnalysisResult& analysis,
                                                             SuppressionMode suppression) {
    PreparationScratch scratch;
    auto result = normalize_text(std::move(path), source, analysis, suppression, scratch);
    if (result) result->file.source = std::move(source);
    return result;
}

Result<PreparedWithRegions, PrepareError> prepare_file_with_mode(
    std::filesystem::path path, std::string& source, NormalizationMode mode,
    SuppressionMode suppression, SourceText keep, PreparationScratch& scratch) {
    // Reading a source removes one byte-order mark. The parser skips a
    // leading one of the text it is given, so a second mark must be refused
    // here, where it is known to be one too many: it is an invalid character.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (source.starts_with(kByteOrderMark)) source.erase(0, kByteOrderMark.size());
    if (source.starts_with(kByteOrderMark)) {
        return fail(PrepareError{std::move(path),
                                 "invalid Python syntax: invalid non-printable character U+FEFF at "
                                 "line 1, column 1"});
    }
    auto analysis = analyze(source, mode, scratch.module);
    // The parser's storage is kept for the next file, unless one very large
    // text made it so: its pages go back before the line walk takes as many
    // again, and the worker does not hold them for small files after.
    if (scratch.module.tokens.capacity() > kKeptTokens) scratch.module = py::Module{};
    if (!analysis) {
        return fail(
            PrepareError{std::move(path), "invalid Python syntax: " + analysis.error().message()});
    }
    auto result = normalize_text(std::move(path), source, *analysis, suppression, scratch);
    if (result && keep == SourceText::Keep) result->file.source = std::move(source);
    return result;
}

Result<PreparedWithRegions, PrepareError> prepare_file_with_mode(std::filesystem::path path,
                                                                 std::string source,
                                                                 NormalizationMode mode,
                                                                 SuppressionMode suppression) {
    PreparationScratch scratch;
    return prepare_file_with_mode(std::move(path), source, mode, suppression, SourceText::Keep,
                                  scratch);
}

}  // namespace dovo
