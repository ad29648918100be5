#include "selection/glob.h"

#include <bitset>
#include <utility>

#include "selection/glob_graph.h"

namespace dovo {

namespace {

// Brace alternatives multiply. Patterns that stand for more than this many
// plain texts, or whose groups lie deeper than this many levels (each group
// nested in another or following it is one level more), are refused: the
// patterns accepted stay the ones accepted when every alternative was
// written out, and counting them recurses at most this deep.
constexpr size_t max_alternatives = 4096;
constexpr size_t max_brace_level = 64;

void add_byte(ByteSet& set, unsigned char byte) {
    set[byte >> 6] |= uint64_t{1} << (byte & 63);
}

// A pattern text with a lookup of the ":]" that ends a "[:name:]". The
// lookup is built once, on first use, so that scanning a text with many
// "[:" stays linear instead of searching the rest of the text for each one.
class PatternText {
  public:
    explicit PatternText(std::string_view text) : text_(text) {}

    char operator[](size_t i) const { return text_[i]; }
    size_t size() const { return text_.size(); }
    std::string_view view() const { return text_; }

    // Start of the first ":]" at or after `from` that ends by `end`, or npos:
    // what text.substr(0, end).find(":]", from) gives.
    size_t name_close(size_t from, size_t end) const {
        if (closes_.empty()) index();
        const uint32_t found = from < closes_.size() ? closes_[from] : none;
        return found != none && size_t{found} + 2 <= end ? found : std::string_view::npos;
    }

  private:
    // Positions fit 32 bits: no file or argument holding a pattern is larger.
    static constexpr uint32_t none = UINT32_MAX;

    void index() const {
        closes_.assign(text_.size() + 1, none);
        for (size_t i = text_.size(); i-- > 0;) {
            const bool here = text_[i] == ':' && i + 1 < text_.size() && text_[i + 1] == ']';
            closes_[i] = here ? static_cast<uint32_t>(i) : closes_[i + 1];
        }
    }

    std::string_view text_;
    mutable std::vector<uint32_t> closes_;
};

// Position just after the "]" that closes the class opening at `open`, or
// npos when the class is not closed before `end`. A "]" right after "[", "[!"
// or "[^" is a member, "\" escapes the next byte, and "[:name:]" is one member.
size_t class_end(const PatternText& text, size_t open, size_t end) {
    size_t i = open + 1;
    if (i < end && (text[i] == '!' || text[i] == '^')) ++i;
    if (i < end && text[i] == ']') ++i;
    while (i < end) {
        const char c = text[i];
        if (c == '\\') {
            i += 2;
        } else if (c == '[' && i + 1 < end && text[i + 1] == ':') {
            const size_t close = text.name_close(i + 2, end);
            i = close == std::string_view::npos ? i + 1 : close + 2;
        } else if (c == ']') {
            return i + 1;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// The first "{" of text[begin, end) outside escapes and classes, or npos.
Result<size_t, GlobError> first_brace(const PatternText& text, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '[') {
            const size_t close = class_end(text, i, end);
            if (close == std::string_view::npos) {
                return fail(GlobError{"unclosed character class"});
            }
            i = close - 1;
        } else if (text[i] == '{') {
            return i;
        }
    }
    return std::string_view::npos;
}

// How many plain texts the "{a,b}" alternation (nested too) of
// text[begin, end) stands for. Escapes and classes keep their braces and
// commas literal. The limits make the same patterns fail as when every
// alternative was written out: groups split and counted as that did.
Result<size_t, GlobError> count_alternatives(const PatternText& text, size_t begin, size_t end,
                                             size_t level) {
    auto found = first_brace(text, begin, end);
    if (!found) return fail(found.error());
    const size_t open = *found;
    if (open == std::string_view::npos) return size_t{1};
    if (level == max_brace_level) return fail(GlobError{"too many brace groups"});

    // Split the braced part at its top-level commas.
    std::vector<std::pair<size_t, size_t>> choices;
    size_t depth = 0;
    size_t start = open + 1;
    size_t close = std::string_view::npos;
    for (size_t i = open + 1; i < end && close == std::string_view::npos; ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            const size_t class_close = class_end(text, i, end);
            if (class_close == std::string_view::npos) {
                return fail(GlobError{"unclosed character class"});
            }
            i = class_close - 1;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && depth > 0) {
            --depth;
        } else if (c == '}') {
            choices.emplace_back(start, i);
            close = i;
        } else if (c == ',' && depth == 0) {
            choices.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (close == std::string_view::npos) return fail(GlobError{"unclosed alternation"});

    auto tails = count_alternatives(text, close + 1, end, level + 1);
    if (!tails) return fail(tails.error());
    size_t total = 0;
    for (const auto& [choice_begin, choice_end] : choices) {
        auto heads = count_alternatives(text, choice_begin, choice_end, level + 1);
        if (!heads) return fail(heads.error());
        // Both factors are at most max_alternatives, so the product fits.
        if (total + *heads * *tails > max_alternatives) {
            return fail(GlobError{"too many alternatives"});
        }
        total += *heads * *tails;
    }
    return total;
}

bool add_named_class(ByteSet& set, std::string_view name) {
    auto add_if = [&](auto predicate) {
        for (int b = 0; b < 128; ++b) {
            if (predicate(b)) add_byte(set, static_cast<unsigned char>(b));
        }
    };
    const auto upper = [](int b) { return b >= 'A' && b <= 'Z'; };
    const auto lower = [](int b) { return b >= 'a' && b <= 'z'; };
    const auto digit = [](int b) { return b >= '0' && b <= '9'; };
    const auto alpha = [&](int b) { return upper(b) || lower(b); };
    const auto graph = [](int b) { return b > 32 && b < 127; };
    if (name == "alpha")
        add_if(alpha);
    else if (name == "digit")
        add_if(digit);
    else if (name == "alnum")
        add_if([&](int b) { return alpha(b) || digit(b); });
    else if (name == "upper")
        add_if(upper);
    else if (name == "lower")
        add_if(lower);
    else if (name == "space")
        add_if([](int b) { return b == ' ' || (b >= 9 && b <= 13); });
    else if (name == "blank")
        add_if([](int b) { return b == ' ' || b == '\t'; });
    else if (name == "xdigit")
        add_if([&](int b) { return digit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'); });
    else if (name == "punct")
        add_if([&](int b) { return graph(b) && !alpha(b) && !digit(b); });
    else if (name == "graph")
        add_if(graph);
    else if (name == "print")
        add_if([&](int b) { return graph(b) || b == ' '; });
    else if (name == "cntrl")
        add_if([](int b) { return b < 32 || b == 127; });
    else
        return false;
    return true;
}

// Parses the class at text[open] (known to be closed) into a byte set.
Result<ByteSet, GlobError> parse_class(const PatternText& text, size_t open, size_t end) {
    ByteSet set{};
    size_t i = open + 1;
    bool negated = false;
    if (text[i] == '!' || text[i] == '^') {
        negated = true;
        ++i;
    }
    const size_t last = end - 1;  // the closing "]"
    while (i < last) {
        if (text[i] == '[' && i + 1 < last && text[i + 1] == ':') {
            const size_t close = text.name_close(i + 2, text.size());
            if (close != std::string_view::npos && close < last) {
                if (!add_named_class(set, text.view().substr(i + 2, close - i - 2))) {
                    return fail(GlobError{"unknown character class name"});
                }
                i = close + 2;
                continue;
            }
        }
        unsigned char low = static_cast<unsigned char>(text[i]);
        if (low == '\\') low = static_cast<unsigned char>(text[++i]);
        ++i;
        if (i + 1 < last && text[i] == '-') {
            size_t j = i + 1;
            unsigned char high = static_cast<unsigned char>(text[j]);
            if (high == '\\') high = static_cast<unsigned char>(text[++j]);
            if (high < low) return fail(GlobError{"invalid character range"});
            for (unsigned b = low; b <= high; ++b)
                add_byte(set, static_cast<unsigned char>(b));
            i = j + 1;
        } else {
            add_byte(set, low);
        }
    }
    if (negated) {
        for (uint64_t& word : set)
            word = ~word;
    }
    set['/' >> 6] &= ~(uint64_t{1} << ('/' & 63));  // a class never matches a separator
    return set;
}

void append_literal(std::vector<GlobToken>& tokens, char byte) {
    if (tokens.empty() || tokens.back().kind != GlobTokenKind::Literal) {
        tokens.push_back(GlobToken{GlobTokenKind::Literal, {}, {}});
    }
    tokens.back().literal += byte;
}

// Drops a "/" that a recursive wildcard absorbs from the literal before it.
void drop_trailing_slash(std::vector<GlobToken>& tokens) {
    std::string& literal = tokens.back().literal;
    literal.pop_back();
    if (literal.empty()) tokens.pop_back();
}

bool ends_with_slash(const std::vector<GlobToken>& tokens) {
    return !tokens.empty() && tokens.back().kind == GlobTokenKind::Literal &&
           tokens.back().literal.back() == '/';
}

// "**" is recursive only as a whole component: "**/" at the front, "/**/" in
// the middle, "/**" at the end; elsewhere it is an ordinary "*".
void add_stars(std::vector<GlobToken>& tokens, std::string_view text, size_t& i) {
    size_t count = 0;
    const size_t start = i;
    while (i < text.size() && text[i] == '*') {
        ++count;
        ++i;
    }
    const bool at_end = i == text.size();
    const bool slash_after = !at_end && text[i] == '/';
    if (count >= 2 && start == 0 && slash_after) {
        tokens.push_back(GlobToken{GlobTokenKind::AnyDirs, {}, {}});
        ++i;
    } else if (count >= 2 && start > 0 && ends_with_slash(tokens) && slash_after) {
        drop_trailing_slash(tokens);
        tokens.push_back(GlobToken{GlobTokenKind::SlashAnyDirs, {}, {}});
        ++i;
    } else if (count >= 2 && start > 0 && ends_with_slash(tokens) && at_end) {
        drop_trailing_slash(tokens);
        tokens.push_back(GlobToken{GlobTokenKind::SlashAnything, {}, {}});
    } else if (tokens.empty() || tokens.back().kind != GlobTokenKind::Star) {
        tokens.push_back(GlobToken{GlobTokenKind::Star, {}, {}});
    }
}

Result<std::vector<GlobToken>, GlobError> tokenize(const PatternText& text) {
    std::vector<GlobToken> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            if (i + 1 == text.size()) return fail(GlobError{"dangling escape"});
            append_literal(tokens, text[i + 1]);
            i += 2;
        } else if (c == '?') {
            tokens.push_back(GlobToken{GlobTokenKind::AnyByte, {}, {}});
            ++i;
        } else if (c == '*') {
            add_stars(tokens, text.view(), i);
        } else if (c == '[') {
            const size_t end = class_end(text, i, text.size());
            if (end == std::string_view::npos) return fail(GlobError{"unclosed character class"});
            auto set = parse_class(text, i, end);
            if (!set) return fail(set.error());
            tokens.push_back(GlobToken{GlobTokenKind::Class, {}, *set});
            i = end;
        } else {
            append_literal(tokens, c);
            ++i;
        }
    }
    return tokens;
}

// States (token index, subject offset) known not to match. Without them,
// several stars in one component backtrack polynomially in its length
// ("*a*a*a*b" against a long run of "a"s); with them each state fails once.
class FailedStates {
  public:
    FailedStates(size_t tokens, size_t positions) : width_(positions) {
        if (tokens * positions > inline_.size()) heap_.resize(tokens * positions);
    }
    bool contains(size_t ti, size_t si) const {
        const size_t bit = ti * width_ + si;
        return heap_.empty() ? inline_[bit] : bool(heap_[bit]);
    }
    void insert(size_t ti, size_t si) {
        const size_t bit = ti * width_ + si;
        if (heap_.empty()) {
            inline_[bit] = true;
        } else {
            heap_[bit] = true;
        }
    }

  private:
    size_t width_;
    std::bitset<2048> inline_;  // enough for ordinary patterns and paths
    std::vector<bool> heap_;
};

bool match_tokens(std::span<const GlobToken> tokens, size_t ti, std::string_view subject, size_t si,
                  FailedStates* failed);

// Tries the rest of the pattern from offset k, remembering a failure.
bool match_rest(std::span<const GlobToken> tokens, size_t ti, std::string_view subject, size_t k,
                FailedStates* failed) {
    if (failed != nullptr && failed->contains(ti, k)) return false;
    if (match_tokens(tokens, ti, subject, k, failed)) return true;
    if (failed != nullptr) failed->insert(ti, k);
    return false;
}

// Backtracking match of tokens[ti..] against subject[si..].
bool match_tokens(std::span<const GlobToken> tokens, size_t ti, std::string_view subject, size_t si,
                  FailedStates* failed) {
    while (ti < tokens.size()) {
        const GlobToken& token = tokens[ti];
        switch (token.kind) {
            case GlobTokenKind::Literal:
                if (subject.substr(si, token.literal.size()) != token.literal) return false;
                si += token.literal.size();
                break;
            case GlobTokenKind::AnyByte:
                if (si >= subject.size() || subject[si] == '/') return false;
                ++si;
                break;
            case GlobTokenKind::Class:
                if (si >= subject.size() ||
                    !has_byte(token.set, static_cast<unsigned char>(subject[si]))) {
                    return false;
                }
                ++si;
                break;
            case GlobTokenKind::Star: {
                const size_t limit = std::min(subject.find('/', si), subject.size());
                if (ti + 1 == tokens.size()) return limit == subject.size();
                for (size_t k = si; k <= limit; ++k) {
                    if (match_rest(tokens, ti + 1, subject, k, failed)) return true;
                }
                return false;
            }
            case GlobTokenKind::SlashAnyDirs:
                if (si >= subject.size() || subject[si] != '/') return false;
                ++si;
                [[fallthrough]];
            case GlobTokenKind::AnyDirs:
                for (size_t k = si;;) {
                    if (match_rest(tokens, ti + 1, subject, k, failed)) return true;
                    const size_t slash = subject.find('/', k);
                    if (slash == std::string_view::npos) return false;
                    k = slash + 1;
                }
            case GlobTokenKind::SlashAnything:
                return si + 1 < subject.size() && subject[si] == '/';
        }
        ++ti;
    }
    return si == subject.size();
}

// One wildcard that spans a variable length backtracks at most linearly;
// two or more need the failure memo.
bool needs_memo(std::span<const GlobToken> tokens) {
    size_t variable = 0;
    for (const GlobToken& token : tokens) {
        variable += token.kind == GlobTokenKind::Star || token.kind == GlobTokenKind::AnyDirs ||
                    token.kind == GlobTokenKind::SlashAnyDirs;
    }
    return variable >= 2;
}

void choose_shape(GlobPattern& pattern) {
    const auto& tokens = pattern.tokens;
    if (tokens.size() == 1 && tokens[0].kind == GlobTokenKind::Literal) {
        pattern.shape = GlobShape::Literal;
        pattern.fixed = tokens[0].literal;
    } else if (tokens.size() == 2 && tokens[0].kind == GlobTokenKind::Star &&
               tokens[1].kind == GlobTokenKind::Literal &&
               tokens[1].literal.find('/') == std::string::npos) {
        pattern.shape = GlobShape::Suffix;
        pattern.fixed = tokens[1].literal;
    }
}

// Builds the node graph of a line with braces whose groups and classes are
// known to be closed. Each unit of the text becomes one node; a "{" becomes a
// fork to its first alternative, each "," a fork to the next one, and the
// last node of every alternative goes on after the "}".
class GraphBuilder {
  public:
    GraphBuilder(const PatternText& text, GlobPattern& pattern) : text_(text), pattern_(pattern) {}

    Result<Ok, GlobError> build() {
        size_t i = 0;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '\\') {
                if (i + 1 == text_.size()) return fail(GlobError{"dangling escape"});
                unit(byte_node(text_[i + 1], true));
                i += 2;
                continue;
            }
            if (c == '[') {
                const size_t end = class_end(text_, i, text_.size());
                if (end == std::string_view::npos) {
                    return fail(GlobError{"unclosed character class"});
                }
                auto set = parse_class(text_, i, end);
                if (!set) return fail(set.error());
                GlobNode node{GlobNodeKind::Class};
                node.set = static_cast<uint32_t>(pattern_.sets.size());
                pattern_.sets.push_back(*set);
                unit(node);
                i = end;
                continue;
            }
            if (c == '?') {
                unit(GlobNode{GlobNodeKind::AnyByte});
            } else if (c == '*') {
                unit(GlobNode{GlobNodeKind::Star});
            } else if (c == '{') {
                open_group();
            } else if (c == ',' && !groups_.empty()) {
                next_alternative();
            } else if (c == '}' && !groups_.empty()) {
                close_group();
            } else {
                unit(byte_node(c, false));
            }
            ++i;
        }
        if (!groups_.empty()) return fail(GlobError{"unclosed alternation"});
        add(GlobNode{GlobNodeKind::End});
        return Ok{};
    }

  private:
    // A node field that still waits for the node that follows.
    struct Exit {
        uint32_t node;
        bool other;
    };
    struct Group {
        uint32_t fork;            // the fork to the alternative being read
        std::vector<Exit> exits;  // the ends of the alternatives read before it
    };

    static GlobNode byte_node(char byte, bool escaped) {
        GlobNode node{GlobNodeKind::Byte};
        node.byte = static_cast<unsigned char>(byte);
        node.escaped = escaped;
        return node;
    }

    uint32_t add(const GlobNode& node) {
        const auto index = static_cast<uint32_t>(pattern_.nodes.size());
        pattern_.nodes.push_back(node);
        for (const Exit& exit : open_) {
            GlobNode& from = pattern_.nodes[exit.node];
            (exit.other ? from.other : from.next) = index;
        }
        open_.clear();
        return index;
    }

    void unit(const GlobNode& node) { open_.push_back(Exit{add(node), false}); }

    void open_group() {
        const uint32_t fork = add(GlobNode{GlobNodeKind::Fork});
        open_.push_back(Exit{fork, false});
        groups_.push_back(Group{fork, {}});
    }

    void next_alternative() {
        Group& group = groups_.back();
        group.exits.insert(group.exits.end(), open_.begin(), open_.end());
        open_.clear();
        const auto fork = static_cast<uint32_t>(pattern_.nodes.size());
        pattern_.nodes.push_back(GlobNode{GlobNodeKind::Fork});
        pattern_.nodes[group.fork].other = fork;
        group.fork = fork;
        open_.push_back(Exit{fork, false});
    }

    void close_group() {
        Group& group = groups_.back();
        open_.insert(open_.end(), group.exits.begin(), group.exits.end());
        groups_.pop_back();
    }

    const PatternText& text_;
    GlobPattern& pattern_;
    std::vector<Exit> open_;
    std::vector<Group> groups_;
};

// Length of `text` without trailing spaces, keeping a space escaped by "\".
size_t trimmed_length(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') {
        size_t backslashes = 0;
        while (backslashes < end - 1 && text[end - 2 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 1) break;
        --end;
    }
    return end;
}

}  // namespace

Result<std::optional<GlobPattern>, GlobError> compile_glob(std::string_view line) {
    GlobPattern pattern;
    pattern.text = std::string(line);
    std::string_view body = line.substr(0, trimmed_length(line));
    if (body.empty() || body.front() == '#') return std::optional<GlobPattern>{};
    if (body.front() == '!') {
        pattern.negated = true;
        body.remove_prefix(1);
    }
    if (!body.empty() && body.back() == '/') {
        pattern.directory_only = true;
        body.remove_suffix(1);
    }
    pattern.anchored = body.find('/') != std::string_view::npos;
    if (!body.empty() && body.front() == '/') body.remove_prefix(1);
    if (body.empty()) return std::optional<GlobPattern>{};

    const PatternText text(body);
    auto brace = first_brace(text, 0, body.size());
    if (!brace) return fail(brace.error());
    if (*brace == std::string_view::npos) {
        auto tokens = tokenize(text);
        if (!tokens) return fail(tokens.error());
        pattern.tokens = std::move(*tokens);
        choose_shape(pattern);
        return std::optional<GlobPattern>(std::move(pattern));
    }
    auto counted = count_alternatives(text, 0, body.size(), 0);
    if (!counted) return fail(counted.error());
    auto built = GraphBuilder(text, pattern).build();
    if (!built) return fail(built.error());
    return std::optional<GlobPattern>(std::move(pattern));
}

bool glob_matches(const GlobPattern& pattern, std::string_view relative_path, IsDir is_dir) {
    if (pattern.directory_only && is_dir != IsDir::Yes) return false;
    std::string_view subject = relative_path;
    if (!pattern.anchored) {
        const size_t slash = subject.rfind('/');
        if (slash != std::string_view::npos) subject.remove_prefix(slash + 1);
    }
    switch (pattern.shape) {
        case GlobShape::Literal:
            return subject == pattern.fixed;
        case GlobShape::Suffix:
            return subject.ends_with(pattern.fixed) &&
                   subject.find('/') >= subject.size() - pattern.fixed.size();
        case GlobShape::General:
            break;
    }
    if (!pattern.nodes.empty()) return graph_matches(pattern.nodes, pattern.sets, subject);
    const auto& tokens = pattern.tokens;
    if (!needs_memo(tokens)) return match_tokens(tokens, 0, subject, 0, nullptr);
    FailedStates failed(tokens.size() + 1, subject.size() + 1);
    return match_tokens(tokens, 0, subject, 0, &failed);
}

GlobMatch match_globs(std::span<const GlobPattern> patterns, std::string_view relative_path,
                      IsDir is_dir) {
    for (size_t i = patterns.size(); i-- > 0;) {
        if (glob_matches(patterns[i], relative_path, is_dir)) {
            return GlobMatch{patterns[i].negated ? GlobVerdict::Include : GlobVerdict::Ignore, i};
        }
    }
    return GlobMatch{};
}

}  // namespace dovo
