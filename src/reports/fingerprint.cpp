#include "reports/fingerprint.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "common/path_text.h"
#include "detection/corpus.h"

namespace dovo {
namespace {

constexpr std::string_view kPrefix = "dovo-finding-v1:sha256:";
// The domain includes its terminating zero byte.
constexpr std::string_view kDomain{"dovo-finding-v1\0", 16};

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

std::array<unsigned char, 4> big_endian(uint32_t value) {
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

bool feed(EVP_MD_CTX* context, const void* data, size_t size) {
    return EVP_DigestUpdate(context, data, size) == 1;
}

bool feed_u32(EVP_MD_CTX* context, uint32_t value) {
    const auto bytes = big_endian(value);
    return feed(context, bytes.data(), bytes.size());
}

FingerprintError digest_failure() {
    return {FingerprintErrorKind::DigestFailed, "SHA-256 computation failed"};
}

}  // namespace

Result<std::string, FingerprintError> finding_fingerprint(std::span<const PreparedFile> files,
                                                          const DuplicateGroup& group) {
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

    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        !feed(context.get(), kDomain.data(), kDomain.size()) ||
        !feed_u32(context.get(), group.lines) || !feed_u32(context.get(), first.length)) {
        return fail(digest_failure());
    }
    for (uint64_t i = first.start; i < uint64_t{first.start} + first.length; ++i) {
        const NormalizedLine& line = file.lines[i];
        const std::optional<std::string_view> text = normalized_line_text(file, line);
        if (!text) {
            return fail(FingerprintError{FingerprintErrorKind::LineOutOfRange,
                                         line_range_message(file, line)});
        }
        if (!feed_u32(context.get(), static_cast<uint32_t>(text->size())) ||
            !feed(context.get(), text->data(), text->size())) {
            return fail(digest_failure());
        }
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &digest_size) != 1 || digest_size != 32) {
        return fail(digest_failure());
    }

    static constexpr char kHex[] = "0123456789abcdef";
    std::string fingerprint;
    fingerprint.reserve(kPrefix.size() + 64);
    fingerprint.append(kPrefix);
    for (unsigned int i = 0; i < digest_size; ++i) {
        fingerprint.push_back(kHex[digest[i] >> 4]);
        fingerprint.push_back(kHex[digest[i] & 0x0F]);
    }
    return fingerprint;
}

}  // namespace dovo
