// Ciphers, MACs, KexAlgorithms and HostKeyAlgorithms values: a comma list that replaces the library's
// default offer, or one that changes it: "+" appends, "-" removes (with * and ? wildcards), "^" puts first.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"

namespace qs::ssh {

enum class AlgorithmKind { Ciphers, Macs, Kex, HostKeys };

// The library's own offer when nothing is configured, in order (from the engine's algorithm tables).
std::vector<std::string> DefaultAlgorithmNames(AlgorithmKind kind);

// 0 with the resulting list. Names the library does not implement are left out, as a file written for
// another client may name them; qsErrorInvalidOption when nothing is left or the text is malformed.
ErrorCode ApplyAlgorithmSpec(AlgorithmKind kind, std::string_view spec, std::vector<std::string> &out);

}  // namespace qs::ssh
