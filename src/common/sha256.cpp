/*
 * Wraps an OpenSSL digest context behind the Sha256 handle: the constructor sets up SHA-256,
 * update and update_u32 feed it, finish copies out 32 bytes, and restart reinitialises the same
 * context. One failed flag records any library failure; while it is set, updates are skipped and
 * finish reports an error. finish also sets it on success, so a second finish fails until restart.
 */
#include "common/sha256.h"

#include <openssl/evp.h>

namespace dovo {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    bool failed = false;

    // EVP_MD_CTX_free does nothing on null, so a context that was never allocated needs no check.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    state_->failed = state_->context == nullptr ||
                     EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1;
}

void Sha256::restart() {
    // With no algorithm given, the context keeps the one it already holds.
    state_->failed =
        state_->context == nullptr || EVP_DigestInit_ex2(state_->context, nullptr, nullptr) != 1;
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
    if (state_->failed || bytes.empty()) return;
    state_->failed = EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1;
}

void Sha256::update_u32(uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    update(std::string_view(bytes, sizeof bytes));
}

Result<Sha256Digest, Sha256Error> Sha256::finish() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (state_->failed || EVP_DigestFinal_ex(state_->context, digest.data(), &size) != 1 ||
        size != 32) {
        state_->failed = true;
        return fail(Sha256Error{});
    }
    state_->failed = true;  // a finished context takes no more input
    Sha256Digest out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = digest[i];
    return out;
}

std::string to_hex(const Sha256Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(digest.size() * 2, '0');
    for (size_t i = 0; i < digest.size(); ++i) {
        // High nibble first: the byte 0xA5 becomes "a5".
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace dovo
