// SPDX-License-Identifier: MIT
// The search's paths by name, the setting that forces one, and which paths a
// processor can run and which of them the first search times.
#include <cctype>
#include <string>
#include <string_view>

#include "image/divider_search_internal.hpp"

namespace quorvel {

namespace {

constexpr struct {
    SearchPath path;
    const char* name;
} kPathNames[] = {
    {SearchPath::kAuto, "auto"}, {SearchPath::kScalar, "scalar"},   {SearchPath::kSse2, "sse2"},
    {SearchPath::kAvx2, "avx2"}, {SearchPath::kAvx2Fma, "avx2fma"}, {SearchPath::kPhase, "phase"},
};

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

const char* SearchPathName(SearchPath path) {
    for (const auto& entry : kPathNames) {
        if (entry.path == path) return entry.name;
    }
    return "?";
}

bool ParseSearchPath(std::string_view text, SearchPath* path) {
    for (const auto& entry : kPathNames) {
        if (SameLetters(text, entry.name)) {
            *path = entry.path;
            return true;
        }
    }
    return false;
}

int ApplySearchPathSetting(const char* value, CpuFeatures (*features)(), std::string* error) {
    const std::string_view text = value ? value : "";
    SearchPath path = SearchPath::kAuto;
    if (!text.empty() && !ParseSearchPath(text, &path)) {
        *error = std::string(kSearchPathVariable) + "='" + std::string(text) +
                 "': no such search path (auto, scalar, sse2, avx2, avx2fma or phase)";
        return 0;
    }
    // auto and scalar run anywhere: only a vector path asks the processor.
    const char* lacks = PathRunsOn(path, CpuFeatures{}) ? nullptr : WhatPathLacks(path, features());
    if (lacks) {
        *error = std::string(kSearchPathVariable) + "='" + std::string(text) + "': " + lacks;
        return 0;
    }
    SetSearchPath(path);
    return 1;
}

int ApplySearchPathSetting(const char* value, std::string* error) {
    return ApplySearchPathSetting(value, ProcessorFeatures, error);
}

bool PathRunsOn(SearchPath path, CpuFeatures cpu) {
    switch (path) {
        case SearchPath::kAuto:
        case SearchPath::kScalar: return true;
        case SearchPath::kSse2: return QUORVEL_X86_64;
        case SearchPath::kAvx2: return QUORVEL_X86_64 && cpu.avx2;
        case SearchPath::kAvx2Fma:
        case SearchPath::kPhase: return QUORVEL_X86_64 && cpu.fma;
    }
    return false;
}

const char* WhatPathLacks(SearchPath path, CpuFeatures cpu) {
    if (PathRunsOn(path, cpu)) return nullptr;
    if (!QUORVEL_X86_64) return "this build has only the scalar path (not built for x86-64)";
    return cpu.avx2 ? "this processor has no FMA" : "this processor has no AVX2";
}

int CandidatePaths(CpuFeatures cpu, SearchPath* paths) {
    if (!QUORVEL_X86_64) {
        paths[0] = SearchPath::kScalar;
        return 1;
    }
    if (cpu.fma) {
        paths[0] = SearchPath::kAvx2Fma;
        paths[1] = SearchPath::kPhase;
        return 2;
    }
    paths[0] = cpu.avx2 ? SearchPath::kAvx2 : SearchPath::kSse2;
    return 1;
}

SearchPath FastestTimed(const PathTiming* timings, int count) {
    int best = 0;
    for (int i = 1; i < count; ++i) {
        if (timings[i].ticks < timings[best].ticks * (1.0 - kClearlyFaster)) best = i;
    }
    return timings[best].path;
}

}  // namespace quorvel
