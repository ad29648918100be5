#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace dovo {

// The crypto library failed to start, feed or finish a digest: nothing the
// input can cause, but reported as a value rather than ignored.
struct Sha256Error {
    std::string message() const { return "SHA-256 computation failed"; }
};

using Sha256Digest = std::array<uint8_t, 32>;

// SHA-256 fed incrementally. The only place that talks to the crypto library,
// so fingerprints of every kind hash the same way. A failure inside the
// library is remembered and reported once by finish(). One hasher can digest
// many texts in turn: restart() after finish() begins the next one.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::string_view bytes);
    // Four bytes, most significant first: the length and count fields of
    // every fingerprint are written this way.
    void update_u32(uint32_t value);
    Result<Sha256Digest, Sha256Error> finish();
    // Begins a new digest on the same context. Setting a context up looks the
    // algorithm up under a lock shared by all threads; thousands of short
    // fingerprints pay that once instead of each time.
    void restart();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Lower-case hexadecimal, two digits per byte.
std::string to_hex(const Sha256Digest& digest);

}  // namespace dovo
