/*
 * Checks the digest against known hex results, that split updates equal one update, that
 * update_u32 writes big-endian, and that finish and restart govern reuse of one hasher.
 */
#include "common/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace dovo {
namespace {

std::string digest_of(std::string_view a, std::string_view b = {}) {
    Sha256 hasher;
    hasher.update(a);
    hasher.update(b);
    auto digest = hasher.finish();
    EXPECT_TRUE(digest.ok());
    // A failed digest gives the empty string, which no expected hex equals.
    return digest ? to_hex(*digest) : std::string();
}

TEST(Sha256, MatchesPublishedVectorsAndIsIncremental) {
    EXPECT_EQ(digest_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest_of("a", "bc"), digest_of("abc"));
}

TEST(Sha256, WritesCountsMostSignificantByteFirst) {
    Sha256 counted;
    counted.update_u32(0x01020304);
    auto digest = counted.finish();
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(to_hex(*digest), digest_of(std::string("\x01\x02\x03\x04", 4)));
}

TEST(Sha256, AFinishedDigestTakesNoMoreInput) {
    Sha256 hasher;
    ASSERT_TRUE(hasher.finish().ok());
    // The first finish marks the hasher as failed, so a second finish without restart reports an
    // error.
    EXPECT_FALSE(hasher.finish().ok());
}

TEST(Sha256, ARestartedHasherForgetsWhatCameBefore) {
    Sha256 hasher;
    hasher.update("abc");
    ASSERT_TRUE(hasher.finish().ok());
    hasher.restart();
    hasher.update("a");
    // Restarting drops the pending "a", so only "abc" is hashed.
    hasher.restart();  // in the middle of a digest too
    hasher.update("abc");
    auto digest = hasher.finish();
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(to_hex(*digest), digest_of("abc"));
}

}  // namespace
}  // namespace dovo
