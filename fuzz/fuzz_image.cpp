// SPDX-License-Identifier: MIT
// An image file of any content: the report, the plan it carries, its rebuild
// and comparison, and the editor's dialog showing it and reading it back.
#include <algorithm>
#include <cstdlib>

#include "cli/inspect_core.hpp"
#include "dialog/editor_state.hpp"
#include "dialog/frequency_dialog.hpp"
#include "files/report.hpp"
#include "image/image_builder.hpp"
#include "image/image_check.hpp"
#include "platform/scripted/scripted_platform.hpp"
#include "resources/resources.hpp"

#include "fuzz_check.hpp"

using namespace quorvel;
namespace sc = quorvel::platform::scripted;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static EditorState editor;
    editor = EditorState{};
    std::copy_n(data, std::min(size, kImageSize), editor.image.begin());  // a short file leaves zeros

    const std::string report = ConfigReportText(editor.image, "fuzz.bin");
    FUZZ_CHECK(std::count(report.begin(), report.end(), '\n') == 12);

    const ChannelPlan plan = PlanFromImage(editor.image);
    EpromImage rebuilt = editor.image;
    BuildImage(rebuilt, plan, NoticeFromImage(editor.image, kModemHalf));
    for (const RegionDifference& d : CompareImages(editor.image, rebuilt)) {
        FUZZ_CHECK(d.region->generated);  // the builder wrote outside its regions
    }

    // What verify and show make of it: every finding has its text, and its
    // JSON exactly when asked for.
    IoResult read;
    read.bytes = std::min(size, kImageSize);
    read.longer = size > kImageSize;
    // The first byte picks whether the findings' JSON is made too (verify
    // --json), so that half the inputs take the faster text-only path.
    const bool with_json = size > 0 && (data[0] & 1u) != 0;
    const auto findings = cli::VerifyFindings(editor.image, read, with_json);
    for (const cli::Finding& f : findings) {
        FUZZ_CHECK(!f.text.empty());
        FUZZ_CHECK(with_json ? !f.json.is_null() && !f.json.dump().empty() : f.json.is_null());
    }
    FUZZ_CHECK(ShowRows(editor.image).size() == 2 * kChannelCount);
    // show's figures of whatever words the blocks hold (R 0, any N, any
    // text): every format is made, the CSV a line per record under its header.
    const std::vector<ShowLine> lines = ShowLines(editor.image);
    FUZZ_CHECK(lines.size() == 2 * kChannelCount);
    const std::string csv = cli::ShowCsvText(lines);
    FUZZ_CHECK(std::count(csv.begin(), csv.end(), '\n') == 1 + 2 * kChannelCount);
    const std::string table = cli::ShowTableText(lines);
    FUZZ_CHECK(std::count(table.begin(), table.end(), '\n') == 1 + 4 * kChannelCount);
    FUZZ_CHECK(!cli::ShowRecordsJson(lines).dump().empty());

    // The dialog shows the image's texts and reads them back (Ok, range check off).
    SetActiveEditor(&editor);
    sc::Reset();
    sc::CurrentScript().dialogs = {{sc::Tick(resources::kRangeCheckBox, false), sc::Press(platform::kIdOk)}};
    const auto proc = platform::MakeDialogProcInstance(FSETDLGPROC);
    FUZZ_CHECK(platform::DialogBoxParam(resources::kFrequencyDialog, 0, proc, 0) == kDialogReadBack);
    platform::FreeDialogProcInstance(proc);
    // Each field shows at most its slot's 8 bytes.
    const auto& texts = sc::Dialogs().at(0).texts;
    for (int i = 0; i < 8; ++i) {
        for (int id : {resources::kTxFieldBase + 3 * i, resources::kRxFieldBase + 3 * i,
                       resources::kRcFieldBase + 3 * i, resources::kTuneupFieldBase + i}) {
            FUZZ_CHECK(texts.at(id).size() <= kSlotSize);
        }
    }
    SetActiveEditor(nullptr);
    return 0;
}
