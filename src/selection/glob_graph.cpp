#include "selection/glob_graph.h"

#include <unordered_set>
#include <vector>

namespace dovo {

namespace {

// Where one way through a brace graph stands: before a node, knowing what
// the text had just before it, or inside the wildcard a run of "*" became.
// A run means what it means in the written-out alternative: two or more
// "*" after the start or a "/" and before a "/" cross directories, after a
// "/" at the end they take at least one more byte, and anything else stays
// within one component.
enum class Way : uint8_t {
    AtStart,        // nothing before the node
    AtSlash,        // a literal "/" before it
    AtOther,        // anything else before it
    RunFromStart,   // one "*" so far, after the start
    RunFromSlash,   // one "*" so far, after a "/"
    RunsFromStart,  // two or more, after the start
    RunsFromSlash,  // two or more, after a "/"
    RunElsewhere,   // "*"s after anything else
    InStar,         // bytes other than "/", then the node
    InDirs,         // any bytes up to a "/" that leads to the node
    NeedByte,       // at the end: one more byte of any kind needed
    AnyBytes        // at the end: any further bytes
};
constexpr size_t way_count = 12;

bool in_run(Way way) {
    return way >= Way::RunFromStart && way <= Way::RunElsewhere;
}

// The states one step reached: a bit set in place for ordinary patterns, a
// hash set for huge ones, so that no match allocates in proportion to a
// long pattern.
class StateMarks {
  public:
    explicit StateMarks(size_t states) : small_(states <= inline_bits) {}

    // True when the state was not marked yet.
    bool insert(size_t id) {
        if (!small_) return large_.insert(id).second;
        uint64_t& word = bits_[id >> 6];
        const uint64_t bit = uint64_t{1} << (id & 63);
        if ((word & bit) != 0) return false;
        word |= bit;
        return true;
    }

    void clear() {
        if (small_) {
            bits_.fill(0);
        } else {
            large_.clear();
        }
    }

  private:
    static constexpr size_t inline_bits = 4096;
    bool small_;
    std::array<uint64_t, inline_bits / 64> bits_{};
    std::unordered_set<size_t> large_;
};

// Follows every way through a brace graph at once, one subject byte at a
// time, so a match costs at most the graph's size per byte.
class GraphMatch {
  public:
    GraphMatch(std::span<const GlobNode> nodes, std::span<const ByteSet> sets)
        : nodes_(nodes), sets_(sets), marks_(nodes.size() * way_count) {}

    bool run(std::string_view subject) {
        reach(0, Way::AtStart);
        settle();
        for (const char c : subject) {
            if (states_.empty()) return false;
            marks_.clear();
            std::swap(states_, previous_);
            states_.clear();
            for (const size_t state : previous_)
                advance(state, static_cast<unsigned char>(c));
            settle();
        }
        for (const size_t state : states_) {
            const auto way = static_cast<Way>(state % way_count);
            const bool at_end = nodes_[state / way_count].kind == GlobNodeKind::End;
            if (way == Way::AnyBytes || (at_end && way <= Way::AtOther)) return true;
        }
        return false;
    }

  private:
    void reach(uint32_t node, Way way) {
        const size_t id = size_t{node} * way_count + static_cast<size_t>(way);
        if (marks_.insert(id)) pending_.push_back(id);
    }

    // Takes every step that needs no byte; what waits for one is kept.
    void settle() {
        while (!pending_.empty()) {
            const size_t id = pending_.back();
            pending_.pop_back();
            expand(static_cast<uint32_t>(id / way_count), static_cast<Way>(id % way_count), id);
        }
    }

    void expand(uint32_t at, Way way, size_t id) {
        const GlobNode& node = nodes_[at];
        if (way == Way::InStar) {
            states_.push_back(id);
            reach(at, Way::AtOther);
            return;
        }
        if (way >= Way::InDirs) {
            states_.push_back(id);
            return;
        }
        if (node.kind == GlobNodeKind::Fork) {
            reach(node.next, way);
            if (node.other != no_glob_node) reach(node.other, way);
        } else if (node.kind == GlobNodeKind::Star) {
            reach(node.next, in_run(way) ? longer_run(way) : run_after(way));
        } else if (in_run(way)) {
            end_run(at, way);
        } else {
            states_.push_back(id);  // a unit waiting for its byte, or the end
        }
    }

    static Way run_after(Way way) {
        if (way == Way::AtStart) return Way::RunFromStart;
        if (way == Way::AtSlash) return Way::RunFromSlash;
        return Way::RunElsewhere;
    }

    static Way longer_run(Way way) {
        if (way == Way::RunFromStart) return Way::RunsFromStart;
        if (way == Way::RunFromSlash) return Way::RunsFromSlash;
        return way;
    }

    // A run of "*" ends before node `at`: the wildcard it is on this way.
    void end_run(uint32_t at, Way run) {
        const GlobNode& node = nodes_[at];
        const bool recursive = run == Way::RunsFromStart || run == Way::RunsFromSlash;
        if (recursive && node.kind == GlobNodeKind::Byte && node.byte == '/' && !node.escaped) {
            // "**/": whole directories or none, then what follows the "/".
            reach(node.next, Way::InDirs);
            reach(node.next, Way::AtOther);
        } else if (run == Way::RunsFromSlash && node.kind == GlobNodeKind::End) {
            reach(at, Way::NeedByte);
        } else {
            reach(at, Way::InStar);
        }
    }

    void advance(size_t id, unsigned char byte) {
        const auto at = static_cast<uint32_t>(id / way_count);
        const auto way = static_cast<Way>(id % way_count);
        switch (way) {
            case Way::InStar:
                if (byte != '/') reach(at, Way::InStar);
                return;
            case Way::InDirs:
                reach(at, Way::InDirs);
                if (byte == '/') reach(at, Way::AtOther);
                return;
            case Way::NeedByte:
            case Way::AnyBytes:
                reach(at, Way::AnyBytes);
                return;
            default:
                break;
        }
        const GlobNode& node = nodes_[at];
        bool taken = false;
        switch (node.kind) {
            case GlobNodeKind::Byte:
                taken = byte == node.byte;
                break;
            case GlobNodeKind::AnyByte:
                taken = byte != '/';
                break;
            case GlobNodeKind::Class:
                taken = has_byte(sets_[node.set], byte);
                break;
            default:
                return;  // the end takes no byte
        }
        if (taken) reach(node.next, byte == '/' ? Way::AtSlash : Way::AtOther);
    }

    std::span<const GlobNode> nodes_;
    std::span<const ByteSet> sets_;
    StateMarks marks_;
    std::vector<size_t> states_;
    std::vector<size_t> previous_;
    std::vector<size_t> pending_;
};

}  // namespace

bool graph_matches(std::span<const GlobNode> nodes, std::span<const ByteSet> sets,
                   std::string_view subject) {
    return GraphMatch(nodes, sets).run(subject);
}

}  // namespace dovo
