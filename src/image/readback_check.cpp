// SPDX-License-Identifier: MIT
#include "image/readback_check.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <set>

namespace quorvel {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool AllFF(Bytes bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// Address line k stuck at level: every address reads the master at that
// address with bit k forced to the level. Only a power-of-two master has
// address lines to speak of.
std::vector<ReadbackFinding> StuckAddressLines(Bytes master, Bytes readback) {
    std::vector<ReadbackFinding> found;
    if (!std::has_single_bit(master.size())) return found;
    const int lines = std::countr_zero(master.size());
    for (int k = 0; k < lines; ++k) {
        const std::size_t bit = std::size_t{1} << k;
        for (int level = 0; level <= 1; ++level) {
            std::size_t differ = 0;
            bool fits = true;
            for (std::size_t a = 0; a < master.size() && fits; ++a) {
                const std::size_t seen = level ? (a | bit) : (a & ~bit);
                fits = readback[a] == master[seen];
                differ += readback[a] != master[a];
            }
            if (fits && differ) {
                ReadbackFinding f{ReadbackFault::kAddressLine};
                f.line = k;
                f.level = level;
                f.count = differ;
                found.push_back(f);
            }
        }
    }
    return found;
}

// Data bits that read the same level in every byte, when they are all that
// differs.
std::vector<ReadbackFinding> StuckDataBits(Bytes master, Bytes readback) {
    std::uint8_t differ = 0, ones = 0xFF, any_one = 0;
    for (std::size_t a = 0; a < master.size(); ++a) {
        differ |= static_cast<std::uint8_t>(master[a] ^ readback[a]);
        ones &= readback[a];
        any_one |= readback[a];
    }
    const auto stuck = static_cast<std::uint8_t>(ones | ~any_one);
    std::vector<ReadbackFinding> found;
    if (differ == 0 || (differ & ~stuck) != 0) return found;
    for (int k = 0; k < 8; ++k) {
        const auto bit = static_cast<std::uint8_t>(1u << k);
        if (!(differ & bit)) continue;
        ReadbackFinding f{ReadbackFault::kDataBit};
        f.line = k;
        f.level = (ones & bit) ? 1 : 0;
        for (std::size_t a = 0; a < master.size(); ++a) f.count += ((master[a] ^ readback[a]) & bit) != 0;
        found.push_back(f);
    }
    return found;
}

// Runs of 0xFF in the read-back that hold every difference, each losing at
// least kBlankRunMinimum data bytes of the master.
std::vector<ReadbackFinding> BlankRuns(Bytes master, Bytes readback) {
    std::vector<ReadbackFinding> found;
    for (std::size_t a = 0; a < master.size();) {
        if (readback[a] != 0xFF) {
            if (readback[a] != master[a]) return {};  // a difference that is not blank
            ++a;
            continue;
        }
        ReadbackFinding f{ReadbackFault::kPartlyBlank};
        f.first = a;
        for (; a < master.size() && readback[a] == 0xFF; ++a) f.count += master[a] != 0xFF;
        f.last = a - 1;
        f.to_end = a == master.size();
        if (f.count == 0) continue;
        if (f.count < kBlankRunMinimum) return {};
        found.push_back(f);
    }
    return found;
}

// Whether the read-back outside [from, to) is mostly the master in place:
// more than half of the master's data bytes there read as they should. A
// chip that holds part of the master moved and the rest where it belongs
// has another fault (a stuck address line with a bad byte besides); a moved
// image has blank or stale bytes around it.
bool RestInPlace(Bytes master, Bytes readback, std::size_t from, std::size_t to) {
    std::size_t data = 0, same = 0;
    for (std::size_t a = 0; a < std::min(master.size(), readback.size()); ++a) {
        if ((a >= from && a < to) || master[a] == 0xFF) continue;
        ++data;
        same += readback[a] == master[a];
    }
    return same * 2 > data;
}

// The offsets at which the master lies in the read-back. Candidates come from
// anchors: a 16-byte window of each kilobyte of the master that is not one
// value repeated, looked for in the read-back. Each candidate then needs
// every byte of its overlap equal, and an overlap of a quarter of the master
// at least, so that the 0xFF fill or a short table that recurs is no match;
// a part of the master needs the rest of the read-back not in place.
std::vector<ReadbackFinding> Offsets(Bytes master, Bytes readback) {
    constexpr std::size_t kAnchor = 16, kSpacing = 1024, kHitsPerAnchor = 64;
    const auto m = static_cast<std::int64_t>(master.size()), r = static_cast<std::int64_t>(readback.size());
    std::set<std::int64_t> candidates;
    for (std::size_t block = 0; block + kAnchor <= master.size(); block += kSpacing) {
        std::size_t w = block;
        const std::size_t end = std::min(block + kSpacing, master.size()) - kAnchor;
        while (w <= end && std::all_of(master.begin() + w, master.begin() + w + kAnchor,
                                       [&](std::uint8_t b) { return b == master[w]; }))
            ++w;
        if (w > end) continue;
        const std::boyer_moore_horspool_searcher searcher(master.begin() + w, master.begin() + w + kAnchor);
        auto from = readback.begin();
        for (std::size_t hits = 0; hits < kHitsPerAnchor; ++hits) {
            const auto at = std::search(from, readback.end(), searcher);
            if (at == readback.end()) break;
            candidates.insert((at - readback.begin()) - static_cast<std::int64_t>(w));
            from = at + 1;
        }
    }
    std::vector<ReadbackFinding> whole, partial;
    for (const std::int64_t o : candidates) {
        if (o == 0 && r == m) continue;  // not moved: a plain difference
        const std::int64_t lo = std::max<std::int64_t>(0, -o), hi = std::min(m, r - o);
        if (hi - lo < m / 4) continue;
        if (!std::equal(master.begin() + lo, master.begin() + hi, readback.begin() + lo + o)) continue;
        ReadbackFinding f{ReadbackFault::kOffset};
        f.offset = o;
        f.first = static_cast<std::size_t>(lo);
        f.last = static_cast<std::size_t>(hi - 1);
        f.whole = lo == 0 && hi == m;
        if (!f.whole &&
            RestInPlace(master, readback, static_cast<std::size_t>(lo + o), static_cast<std::size_t>(hi + o)))
            continue;
        (f.whole ? whole : partial).push_back(f);
    }
    return whole.empty() ? partial : whole;
}

}  // namespace

std::vector<ReadbackFinding> DiagnoseReadback(Bytes master, Bytes readback) {
    if (master.empty() || readback.empty()) return {};
    const bool same_size = master.size() == readback.size();
    if (same_size && std::equal(master.begin(), master.end(), readback.begin())) return {};
    if (AllFF(readback)) {
        ReadbackFinding f{ReadbackFault::kBlank};
        f.count = readback.size();
        return {f};
    }
    if (same_size) {
        for (auto* diagnose : {StuckAddressLines, StuckDataBits, BlankRuns}) {
            std::vector<ReadbackFinding> found = diagnose(master, readback);
            if (!found.empty()) return found;
        }
    }
    return Offsets(master, readback);
}

}  // namespace quorvel
