// Terminal output streams for the benchmarks: plain text, frequent renditions, cursor-addressed full
// screens, scrolling in a region, back-to-back hard resets, and a mix of the first four.
#pragma once
#include <cstddef>
#include <string>

namespace qs::bench {

std::string PlainText(std::size_t bytes);
std::string SgrText(std::size_t bytes);
std::string FullScreenUpdates(std::size_t bytes, int columns, int rows);
std::string Scrolling(std::size_t bytes);
std::string HardResets(std::size_t bytes);
// The first four in turns of 256 KiB.
std::string Mixed(std::size_t bytes, int columns, int rows);

}  // namespace qs::bench
