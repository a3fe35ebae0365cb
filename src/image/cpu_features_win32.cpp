// SPDX-License-Identifier: MIT
// What the processor offers, on Windows: asked of the processor itself.
#include "image/cpu_features.hpp"

namespace quorvel {

CpuFeatures SystemCpuFeatures() { return CpuidFeatures(); }

}  // namespace quorvel
