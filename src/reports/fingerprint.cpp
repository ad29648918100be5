#include "reports/fingerprint.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/path_text.h"
#include "common/sha256.h"
#include "detection/corpus.h"

namespace dovo {
namespace {

constexpr std::string_view kPrefix = "dovo-finding-v1:sha256:";
// The domain includes its terminating zero byte.
constexpr std::string_view kDomain{"dovo-finding-v1\0", 16};

// Four bytes, most significant first, as Sha256::update_u32 feeds them.
void append_u32(std::string& bytes, uint32_t value) {
    const char be[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                        static_cast<char>(value >> 8), static_cast<char>(value)};
    bytes.append(be, sizeof be);
}

}  // namespace

Result<std::string, FingerprintError> finding_fingerprint(std::span<const PreparedFile> files,
                                                          const DuplicateGroup& group,
                                                          Sha256& hasher) {
    if (group.occurrences.empty()) {
        return fail(FingerprintError{FingerprintErrorKind::NoOccurrences,
                                     "duplicate group has no occurrences"});
    }
    const Occurrence& first = group.occurrences.front();
    if (first.file >= files.size()) {
        return fail(FingerprintError{
            FingerprintErrorKind::UnknownFile,
            "duplicate group references unknown file id " + std::to_string(first.file)});
    }
    const PreparedFile& file = files[first.file];
    if (first.length != group.length || first.length == 0 ||
        uint64_t{first.start} + first.length > file.lines.size()) {
        return fail(FingerprintError{FingerprintErrorKind::OccurrenceOutOfRange,
                                     quote_path(file.path) + ": duplicate occurrence start " +
                                         std::to_string(first.start) + " with length " +
                                         std::to_string(first.length) +
                                         " is outside normalized source lines"});
    }

    // The bytes are gathered first and hashed in one call: a call into the
    // crypto library for each short line costs more than the hashing.
    const auto lines = std::span(file.lines).subspan(first.start, first.length);
    std::string bytes;
    // Room for the lines' text as it lies in the file, so that gathering
    // rarely grows the buffer; lines out of order or out of the text (an
    // error below) leave it to grow.
    const uint64_t text_size =
        lines.front().start <= lines.back().end && lines.back().end <= file.normalized.size()
            ? lines.back().end - lines.front().start
            : 0;
    bytes.reserve(kDomain.size() + 8 + 4 * uint64_t{first.length} + text_size);
    bytes.append(kDomain);
    append_u32(bytes, group.lines);
    append_u32(bytes, first.length);
    for (const NormalizedLine& line : lines) {
        const std::optional<std::string_view> text = normalized_line_text(file, line);
        if (!text) {
            return fail(FingerprintError{FingerprintErrorKind::LineOutOfRange,
                                         line_range_message(file, line)});
        }
        append_u32(bytes, static_cast<uint32_t>(text->size()));
        bytes.append(*text);
    }
    hasher.restart();
    hasher.update(bytes);
    auto digest = hasher.finish();
    if (!digest)
        return fail(FingerprintError{FingerprintErrorKind::DigestFailed, digest.error().message()});
    std::string fingerprint;
    fingerprint.reserve(kPrefix.size() + 2 * digest->size());
    fingerprint.append(kPrefix);
    fingerprint.append(to_hex(*digest));
    return fingerprint;
}

Result<std::string, FingerprintError> finding_fingerprint(std::span<const PreparedFile> files,
                                                          const DuplicateGroup& group) {
    Sha256 hasher;
    return finding_fingerprint(files, group, hasher);
}

}  // namespace dovo
