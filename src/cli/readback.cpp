// SPDX-License-Identifier: MIT
#include "cli/readback.hpp"

#include <algorithm>
#include <cstdlib>

#include "cli/cli_support.hpp"
#include "files/terminal_text.hpp"
#include "image/readback_check.hpp"

namespace quorvel::cli {

namespace {

// An offset with its sign: "+0x4000", "-0x4000", "0x0000".
std::string SignedHex(std::int64_t offset) {
    const std::string digits = HexOffset(static_cast<std::size_t>(std::llabs(offset)));
    return offset > 0 ? "+" + digits : offset < 0 ? "-" + digits : digits;
}

Finding Described(const ReadbackFinding& f, bool with_json) {
    Finding out;
    const std::string stuck = " stuck at " + std::to_string(f.level);
    switch (f.fault) {
        case ReadbackFault::kBlank:
            out.text = "blank: all " + std::to_string(f.count) +
                       " bytes of the read-back are 0xFF (an erased or "
                       "unprogrammed chip)";
            if (with_json) out.json = Json{{"kind", "blank"}, {"bytes", f.count}};
            break;
        case ReadbackFault::kPartlyBlank:
            out.text = "partly blank: " + HexRange(f.first, f.last) + " reads 0xFF" + (f.to_end ? " to the end" : "") +
                       ","
                       " where the master has " +
                       std::to_string(f.count) + " byte(s) of data (" +
                       (f.to_end ? "programming stopped" : "a block left unprogrammed") + ")";
            if (with_json) {
                out.json = Json{{"kind", "partly_blank"},
                                {"first", f.first},
                                {"last", f.last},
                                {"count", f.count},
                                {"to_end", f.to_end}};
            }
            break;
        case ReadbackFault::kAddressLine: {
            const std::string line = "A" + std::to_string(f.line);
            out.text = "address line " + line + stuck + ": each byte at an address with " + line +
                       (f.level ? " clear" : " set") + " reads as the master's with it " + (f.level ? "set" : "clear") +
                       " (" + std::to_string(f.count) + " byte(s) differ)";
            if (with_json) {
                out.json = Json{{"kind", "address_line"}, {"line", f.line}, {"level", f.level}, {"count", f.count}};
            }
            break;
        }
        case ReadbackFault::kDataBit:
            out.text = "data bit D" + std::to_string(f.line) + stuck + ": it reads " + std::to_string(f.level) +
                       " in every byte (" + std::to_string(f.count) + " byte(s) where the master has " +
                       std::to_string(1 - f.level) + " differ)";
            if (with_json) {
                out.json = Json{{"kind", "data_bit"}, {"bit", f.line}, {"level", f.level}, {"count", f.count}};
            }
            break;
        case ReadbackFault::kOffset: {
            const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(f.first) + f.offset);
            const std::string where = HexRange(at, at + (f.last - f.first));
            if (f.whole) {
                out.text = "offset " + HexOffset(at) + ": the whole master is at " + where + " of the read-back";
            } else {
                out.text = "offset " + SignedHex(f.offset) + ": the master's " + HexRange(f.first, f.last) + " is at " +
                           where + " of the read-back (shifted by " + SignedHex(f.offset) +
                           "); the rest is not the master";
            }
            if (with_json) {
                out.json = Json{
                    {"kind", "offset"}, {"offset", f.offset}, {"whole", f.whole}, {"first", f.first}, {"last", f.last}};
            }
            break;
        }
    }
    return out;
}

}  // namespace

bool OpenReadbackArg(const std::string& path, std::vector<std::uint8_t>& bytes, EpromImage& image, IoResult& read) {
    bytes.assign(kReadbackCap, 0);
    image.fill(0);
    if (!ReadFilePrefix(path, bytes.data(), bytes.size(), &read)) {
        bytes.clear();
        Error("cannot open image " + QuotedEscaped(InputName(path)) + ": " + read.Reason());
        return false;
    }
    bytes.resize(read.bytes);
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    return true;
}

std::vector<Finding> ReadbackDiagnosis(std::span<const std::uint8_t> master, std::span<const std::uint8_t> readback,
                                       bool with_json) {
    std::vector<Finding> findings;
    for (const ReadbackFinding& f : DiagnoseReadback(master, readback)) findings.push_back(Described(f, with_json));
    return findings;
}

bool OpenMasterArg(const std::string& path, MasterImage& master) {
    EpromImage image{};
    IoResult read;
    if (!OpenImageArg(path, image, read)) return false;
    WarnAboutSize(path, read, "it is compared as it is");
    master.name = InputName(path);
    master.bytes.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(std::min(read.bytes, image.size())));
    return true;
}

std::vector<Finding> AgainstMasterFindings(const MasterImage& master, std::span<const std::uint8_t> readback,
                                           bool with_json) {
    const std::span<const std::uint8_t> m(master.bytes);
    const std::size_t common = std::min(m.size(), readback.size());
    std::size_t count = 0, first = 0, last = 0;
    for (std::size_t a = 0; a < common; ++a) {
        if (m[a] == readback[a]) continue;
        if (count++ == 0) first = a;
        last = a;
    }
    if (count == 0 && m.size() == readback.size()) return {};
    Finding differ;
    differ.text = "differs from the master " + QuotedEscaped(master.name) + ": " +
                  (count ? std::to_string(count) + " byte(s) of the first " + std::to_string(common) + " differ (" +
                               HexRange(first, last) + ")"
                         : "its first " + std::to_string(common) + " bytes are the master's, but it holds " +
                               std::to_string(readback.size()) + " and the master " + std::to_string(m.size()));
    if (with_json) {
        differ.json = Json{{"kind", "master"},
                           {"file", JsonText(master.name)},
                           {"count", count},
                           {"first", count ? Json(first) : Json(nullptr)},
                           {"last", count ? Json(last) : Json(nullptr)}};
    }
    std::vector<Finding> findings{differ};
    for (Finding& f : ReadbackDiagnosis(m, readback, with_json)) findings.push_back(std::move(f));
    return findings;
}

}  // namespace quorvel::cli
