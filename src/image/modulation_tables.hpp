// SPDX-License-Identifier: MIT
// The 16 modulation waveform tables and the sine table of every TableBlock.
#pragma once

#include <cstddef>

#include "image/layout.hpp"

namespace quorvel {

// The sample value of components a and b at phase index p (0..3).
float CombinePhase(float a, float b, int p);

// Scales v to a byte centred on 128 and stores it at the modulation tables'
// running index (0..2047) of block.
void StoreSample(float v, std::size_t index, TableBlockBytes block);

// Writes the 2,048 bytes of the modulation tables into block.
void BuildModulationTables(TableBlockBytes block);

// Writes the 256 bytes of the sine table into block.
void BuildSineTable(TableBlockBytes block);

}  // namespace quorvel
