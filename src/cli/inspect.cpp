// SPDX-License-Identifier: MIT
// verify, show and diff: what an image holds, whether it is sound, and how
// two images differ.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "cli/commands.hpp"
#include "cli/cli_support.hpp"
#include "cli/inspect_core.hpp"
#include "cli/readback.hpp"
#include "files/image_file.hpp"
#include "files/plan_file.hpp"
#include "files/report.hpp"
#include "files/terminal_text.hpp"
#include "image/divider_search.hpp"
#include "image/image_builder.hpp"
#include "image/image_check.hpp"
#include "image/range_check.hpp"
#include "image/text_values.hpp"

namespace quorvel::cli {

// Every image is checked, whatever the others gave: 2 when any could not be
// read, else 1 when any has findings, else 0. A configuration or code image
// that cannot be read is trouble before any image: no image could be compared.
int RunVerify(const VerifyOptions& options) {
    // The master counts as an input beside the images, since standard input can be read only once
    // across all of them.
    std::vector<std::string> read_once = options.images;
    if (!options.against.empty()) read_once.push_back(options.against);
    if (!StandardInputOnce(read_once)) return kExitTrouble;
    std::optional<ConfiguredCode> code;
    // Stays empty without a configuration, and VerifyFindings then gets a null pointer and
    // compares no code images.
    if (!options.config.empty()) {
        code.emplace();
        CodePaths paths;
        Inputs inputs;
        if (!LoadConfiguredCodeImages(options.config, code->loaded, paths, &inputs)) {
            Error("no image checked");
            return kExitTrouble;
        }
        // main has refused only the images as standard output.
        if (!StandardOutputMayTake(inputs)) return kExitTrouble;
        // The paths are kept beside the loaded bytes because the findings name the code image an
        // area should hold.
        code->modem = paths.modem;
        code->tuneup = paths.tuneup;
    }
    std::optional<MasterImage> master;
    // The emplace runs only when a master was named. Further down, an engaged master is therefore
    // the sign that each image is to be read as a read-back and compared.
    if (!options.against.empty() && !OpenMasterArg(options.against, master.emplace())) {
        Error("no image checked");
        return kExitTrouble;
    }
    Json all = Json::array();
    // Kept apart because an unreadable image says nothing about the soundness of the others; the
    // return at the end ranks the two.
    bool sound = true, trouble = false;
    EpromImage image;  // each read fills all of it
    for (const std::string& path : options.images) {
        const std::string name = InputName(path);
        IoResult read;
        std::vector<std::uint8_t> bytes;  // against a master: the whole read-back, for its diagnosis
        // With a master the bytes past the image's size are wanted too, so the read goes through
        // OpenReadbackArg. Without one, bytes stays empty and is not used.
        if (!(master ? OpenReadbackArg(path, bytes, image, read) : OpenImageArg(path, image, read))) {
            trouble = true;
            // An unreadable image still gets its entry, with an error instead of ok and findings,
            // so the JSON array has one entry for each image given.
            if (options.json) all.push_back({{"file", JsonText(name)}, {"error", JsonText(read.Reason())}});
            continue;
        }
        std::vector<Finding> findings = VerifyFindings(image, read, options.json, code ? &*code : nullptr);
        if (master) {
            // The master's findings follow the image's own in one list, so either kind alone makes
            // the image fail.
            for (Finding& f : AgainstMasterFindings(*master, bytes, options.json)) findings.push_back(std::move(f));
        }
        const ByteChecksums sums = ImageChecksums(image, read);
        // Once false this stays false, whatever later images give.
        sound = sound && findings.empty();
        if (options.json) {
            Json file{{"file", JsonText(name)},
                      {"ok", findings.empty()},
                      {"findings", Json::array()},
                      {"checksum", ChecksumJson(sums)}};
            for (const Finding& f : findings) file["findings"].push_back(f.json);
            all.push_back(file);
            continue;
        }
        if (findings.empty()) {
            // The line claims only the checks that were made: the code images and the master are
            // mentioned only when the options named them.
            std::cout << EscapeControls(name) << ": OK (tables, texts and tails match the plan it carries"
                      << (code ? "; code images as " + QuotedEscaped(options.config) + " names them" : "")
                      << (master ? "; the master " + QuotedEscaped(master->name) + " byte for byte" : "") << ")\n";
        } else {
            std::cout << EscapeControls(name) << ": " << findings.size() << " finding(s)\n";
            for (const Finding& f : findings) std::cout << "  " << EscapeControls(f.text) << '\n';
        }
        // The checksum is printed for a sound and a faulty image alike.
        std::cout << "  " << ChecksumFigures(sums) << '\n';
    }
    // Written once after the loop, so that standard output holds a single JSON document. Text
    // output is printed image by image instead.
    if (options.json) std::cout << JsonDocument({{"format", kFiguresJsonFormat}, {"images", all}}) << '\n';
    // Trouble outranks findings: with one image sound, one with findings and one unreadable, the
    // result is kExitTrouble.
    return trouble ? kExitTrouble : sound ? kExitOk : kExitFailure;
}

int RunShow(const ShowOptions& options) {
    EpromImage image{};
    IoResult read;
    if (!OpenImageArg(options.image, image, read)) return kExitFailure;
    // A wrong size is only warned about here, and the records are still shown; verify turns the
    // same thing into a finding.
    WarnAboutSize(options.image, read);
    const std::vector<ShowLine> lines = ShowLines(image);
    // CSV carries the records alone. The checksum appears only in the JSON and table forms, and
    // every format other than csv and json ends in the table.
    if (options.format == "csv") {
        std::cout << ShowCsvText(lines);
    } else if (options.format == "json") {
        std::cout << JsonDocument({{"format", kFiguresJsonFormat},
                                   {"file", JsonText(InputName(options.image))},
                                   {"checksum", ChecksumJson(ImageChecksums(image, read))},
                                   {"records", ShowRecordsJson(lines)}})
                  << '\n';
    } else {
        std::cout << ShowTableText(lines) << "checksum: " << ChecksumFigures(ImageChecksums(image, read)) << '\n';
    }
    return kExitOk;
}

namespace {

// A file's size for diff: its real size where it has one; for a stream that
// held more than an image, only that it did (null, "more than 32768").
Json SizeJson(const IoResult& read) {
    if (read.size >= 0) return read.size;
    // A stream that ended within the limit was counted completely, so its byte count is its size.
    return read.longer ? Json(nullptr) : Json(read.bytes);
}
std::string SizeText(const IoResult& read) {
    if (read.size >= 0) return std::to_string(read.size);
    return read.longer ? "more than " + std::to_string(read.bytes) : std::to_string(read.bytes);
}

}  // namespace

int RunDiff(const DiffOptions& options) {
    // Both images are checked together before either is opened, because standard input could
    // supply only one of them.
    if (!StandardInputOnce({options.a, options.b})) return kExitTrouble;
    EpromImage a{}, b{};
    IoResult read_a, read_b;
    // Read past the image's size: B may be a dump of a larger part.
    std::vector<std::uint8_t> bytes_a, bytes_b;
    if (!OpenReadbackArg(options.a, bytes_a, a, read_a)) return kExitTrouble;
    if (!OpenReadbackArg(options.b, bytes_b, b, read_b)) return kExitTrouble;
    Json changes = Json::array();
    std::vector<std::string> lines;
    // When both inputs run past the limit their byte counts can be equal, and only the real sizes
    // tell them apart: files of 65536 and 131072 bytes differ by the last condition alone.
    const bool sizes_differ =
        read_a.bytes != read_b.bytes || read_a.longer != read_b.longer || (read_a.longer && read_a.size != read_b.size);
    if (sizes_differ) {
        lines.push_back("file sizes differ: " + SizeText(read_a) + " and " + SizeText(read_b) + " bytes");
        changes.push_back({{"kind", "size"}, {"a", SizeJson(read_a)}, {"b", SizeJson(read_b)}});
    }
    // This compares the image areas only. What lies beyond them in a longer file shows up in the
    // size entry above and in the diagnosis below.
    for (const RegionDifference& d : CompareImages(a, b)) {
        const Region& r = *d.region;
        Json change{{"kind", "region"}, {"region", r.name}, {"count", d.count}, {"first", d.first}, {"last", d.last}};
        std::string line = r.name + ": ";
        // A text is easier to judge as old and new value than as a byte count, so slots show both
        // texts.
        if (r.kind == RegionKind::kTextSlot) {
            const std::string old_text = SlotText(a, r.offset), new_text = SlotText(b, r.offset);
            line += QuotedEscaped(old_text) + " -> " + QuotedEscaped(new_text);
            change["old"] = JsonText(old_text);
            change["new"] = JsonText(new_text);
        } else {
            // The range runs from the first to the last differing byte and may include equal ones:
            // differences at 10 and 20 alone read as 2 bytes in 0x000A..0x0014.
            line += std::to_string(d.count) + " byte(s) differ (" + HexRange(d.first, d.last) + ")";
        }
        lines.push_back(line);
        changes.push_back(change);
    }
    // A is the master, B what the programmer read back.
    std::vector<Finding> diagnosis;
    if (!changes.empty()) {
        // The master is cut to one image, while B is passed in full. A 65536-byte A counts with
        // its first 32768 bytes, and a 100-byte A with its 100. The span owns nothing, so bytes_a
        // must outlive it.
        const std::span<const std::uint8_t> master(bytes_a.data(), std::min(bytes_a.size(), kImageSize));
        diagnosis = ReadbackDiagnosis(master, bytes_b, options.json);
    }
    if (options.json) {
        // diff has a format marker of its own, kJsonFormat, where verify and show use
        // kFiguresJsonFormat.
        Json out{{"format", kJsonFormat},
                 {"a", JsonText(InputName(options.a))},
                 {"b", JsonText(InputName(options.b))},
                 {"equal", changes.empty()},
                 {"changes", changes},
                 {"diagnosis", Json::array()}};
        for (const Finding& f : diagnosis) out["diagnosis"].push_back(f.json);
        std::cout << JsonDocument(out) << '\n';
    } else if (lines.empty()) {
        std::cout << "the images are equal\n";
    } else {
        for (const std::string& line : lines) std::cout << EscapeControls(line) << '\n';
        for (const Finding& f : diagnosis) std::cout << "diagnosis: " << EscapeControls(f.text) << '\n';
    }
    // A difference in size alone already counts as a change. The diagnosis only explains and does
    // not alter the result.
    return changes.empty() ? kExitOk : kExitFailure;
}

}  // namespace quorvel::cli
