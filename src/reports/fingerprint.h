#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"
#include "common/sha256.h"
#include "preparation/model.h"

namespace dovo {

enum class FingerprintErrorKind : uint8_t {
    NoOccurrences,
    UnknownFile,
    OccurrenceOutOfRange,
    LineOutOfRange,
    DigestFailed,  // the crypto library itself failed
};

struct FingerprintError {
    FingerprintErrorKind kind = FingerprintErrorKind::NoOccurrences;
    std::string text;

    const std::string& message() const { return text; }
};

// "dovo-finding-v1:sha256:" and 64 lowercase hex digits: SHA-256 over a domain
// string, the group's significant-line count and length, and each normalized
// line of the first occurrence preceded by its byte length. Stable as long as
// the duplicated normalized text is, wherever it sits. `hasher` is restarted
// and may be reused for the next finding.
Result<std::string, FingerprintError> finding_fingerprint(std::span<const PreparedFile> files,
                                                          const DuplicateGroup& group,
                                                          Sha256& hasher);
Result<std::string, FingerprintError> finding_fingerprint(std::span<const PreparedFile> files,
                                                          const DuplicateGroup& group);

}  // namespace dovo
