// The ways the reader tables cut their input: whole, one byte at a time, and in two at every point, so a
// reader that keeps its place wrongly between pieces shows up in some plan.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qs::test {

struct FeedPlan {
    std::string name;
    std::vector<std::string_view> pieces;
};

inline std::vector<FeedPlan> FeedPlans(std::string_view input)
{
    std::vector<FeedPlan> plans;
    plans.push_back({"whole", {input}});
    FeedPlan bytes{"byte by byte", {}};
    for (std::size_t i = 0; i < input.size(); ++i)
        bytes.pieces.push_back(input.substr(i, 1));
    plans.push_back(bytes);
    for (std::size_t cut = 1; cut < input.size(); ++cut)
        plans.push_back({"cut at " + std::to_string(cut), {input.substr(0, cut), input.substr(cut)}});
    return plans;
}

inline std::span<const std::uint8_t> AsBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

inline std::string AsText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

}  // namespace qs::test
