#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace dovo {

// The options that some mode refuses beside it. The run layer records once
// which of them the command line gave; the modes below it, which never see
// the command line, check that record against their own lists.
enum class GivenOption : uint8_t {
    Capabilities,
    ShowConfig,
    ListFiles,
    SuppressionStatus,
    SuppressionSummary,
    FailOnStale,
    StdinPath,
    KeepGoing,
    Focus,
    NoFailOnFindings,
    Baseline,
    BaselineStatus,
    PruneBaseline,
    WriteBaseline,
    ShowSource,
    Color,
};
inline constexpr size_t kGivenOptionCount = 16;

// The option as written on the command line, e.g. "--show-config".
std::string_view given_option_name(GivenOption option);

class GivenOptions {
  public:
    GivenOptions() = default;
    GivenOptions(std::initializer_list<GivenOption> given) {
        for (const GivenOption option : given)
            set(option);
    }

    void set(GivenOption option, bool given = true) { given_[index(option)] = given; }
    bool has(GivenOption option) const { return given_[index(option)]; }

  private:
    static size_t index(GivenOption option) { return static_cast<size_t>(option); }

    std::array<bool, kGivenOptionCount> given_{};
};

// The first option of `refused`, in that order, that was given.
std::optional<GivenOption> first_given(const GivenOptions& given,
                                       std::span<const GivenOption> refused);

}  // namespace dovo
