/*
 * Maps each GivenOption to its command-line spelling through a table indexed by the enumerator's
 * value, and finds the first refused option that the command line gave.
 */
#include "common/given_options.h"

namespace dovo {
namespace {

constexpr std::array<std::string_view, kGivenOptionCount> kNames = {
    "--capabilities",
    "--show-config",
    "--list-files",
    "--suppression-status",
    "--suppression-summary",
    "--fail-on-stale",
    "--stdin-path",
    "--keep-going",
    "--focus",
    "--no-fail-on-findings",
    "--baseline",
    "--baseline-status",
    "--prune-baseline",
    "--write-baseline",
    "--show-source",
    "--color",
};
// Ties the count to the last enumerator; the names must still be listed in enum order, one for
// each value.
static_assert(static_cast<size_t>(GivenOption::Color) + 1 == kGivenOptionCount);

}  // namespace

std::string_view given_option_name(GivenOption option) {
    return kNames[static_cast<size_t>(option)];
}

std::optional<GivenOption> first_given(const GivenOptions& given,
                                       std::span<const GivenOption> refused) {
    // The order of `refused` decides which option is reported when several were given.
    for (const GivenOption option : refused) {
        if (given.has(option)) return option;
    }
    return std::nullopt;
}

}  // namespace dovo
