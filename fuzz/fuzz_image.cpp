// SPDX-License-Identifier: MIT
// An image file of any content: the report, the plan it carries, its rebuild
// and comparison, its band plot and production sheet, and the editor's
// dialog showing it and reading it back.
#include <algorithm>
#include <cstdlib>

#include "cli/inspect_core.hpp"
#include "dialog/editor_state.hpp"
#include "dialog/frequency_dialog.hpp"
#include "files/report.hpp"
#include "image/image_builder.hpp"
#include "image/image_check.hpp"
#include "plot/band_drawing.hpp"
#include "plot/production_sheet.hpp"
#include "plot/svg_canvas.hpp"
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

    // The band plot's SVG of whatever the texts and words hold (the curve,
    // the same for every image, made once): UTF-8, no control byte but the
    // line end, no '<' or '&' but the writer's tags and entities, and every mark
    // closed.
    static const std::vector<plot::CurvePoint> curve = plot::BandOffsetCurve();
    plot::BandFigures figures{plot::PlanMarks(editor.image), curve, std::nullopt};
    figures.largest = plot::LargestOffset(figures.marks);
    plot::SvgCanvas canvas(plot::kPlotWidth, plot::kPlotHeight, plot::kPlotLabel, true);
    plot::DrawBandPlot(figures, canvas);
    const std::string svg = canvas.Finish();
    bool utf8 = true;
    try {
        static_cast<void>(nlohmann::json(svg).dump());  // throws on bytes that are not UTF-8
    } catch (const nlohmann::json::type_error&) {
        utf8 = false;
    }
    FUZZ_CHECK(utf8);
    auto count = [&](std::string_view what) {
        std::size_t n = 0;
        for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
        return n;
    };
    FUZZ_CHECK(count("<g>") == count("</g>") && count("<title>") == count("</title>"));
    FUZZ_CHECK(count("<title>") == count("<g>"));
    for (std::size_t i = 0; i < svg.size(); ++i) {
        const auto c = static_cast<unsigned char>(svg[i]);
        FUZZ_CHECK(c >= 0x20 || c == '\n');
        const std::string_view rest = std::string_view(svg).substr(i);
        if (c == '<') {
            // Every '<' opens one of the writer's own tags.
            bool known = false;
            for (const char* tag : {"<?xml ", "<svg ", "</svg>", "<rect ", "<line ", "<polyline ", "<polygon ",
                                    "<circle ", "<text ", "</text>", "<g>", "</g>", "<title>", "</title>"}) {
                known = known || rest.starts_with(tag);
            }
            FUZZ_CHECK(known);
        }
        if (c != '&') continue;
        FUZZ_CHECK(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;") ||
                   rest.starts_with("&quot;") || rest.starts_with("&apos;"));
    }

    // The production sheet of it: UTF-8, no control byte but the line end, and
    // outside its plot (held above) every '<' one of the page's own tags: the
    // image's texts and a name of any bytes are text.
    plot::SheetFacts facts;
    facts.file_name = std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
    facts.date = static_cast<std::int64_t>(size) * 86400;
    facts.bytes = std::min<std::size_t>(size, kImageSize);
    const std::string page = plot::ProductionSheetHtml(editor.image, facts);
    bool page_utf8 = true;
    try {
        static_cast<void>(nlohmann::json(page).dump());
    } catch (const nlohmann::json::type_error&) {
        page_utf8 = false;
    }
    FUZZ_CHECK(page_utf8);
    const std::size_t plot_start = page.find("<svg "), plot_end = page.find("</svg>");
    FUZZ_CHECK(plot_start != std::string::npos && plot_end != std::string::npos);
    FUZZ_CHECK(page.find("<script") == std::string::npos);
    for (std::size_t i = 0; i < page.size(); ++i) {
        const auto c = static_cast<unsigned char>(page[i]);
        FUZZ_CHECK(c >= 0x20 || c == '\n');
        if (c != '<' || (i >= plot_start && i < plot_end)) continue;
        std::size_t at = i + 1 + (page[i + 1] == '/');
        const std::size_t end = page.find_first_of(" >", at);
        const std::string_view tag = std::string_view(page).substr(at, end - at);
        bool known = false;
        for (const char* own :
             {"!DOCTYPE", "html", "head",  "meta", "title", "style",   "body",  "header", "h1",     "h2",
              "dl",       "dt",   "dd",    "p",    "div",   "section", "table", "thead",  "tbody",  "tr",
              "th",       "td",   "small", "br",   "code",  "span",    "ul",    "li",     "footer", "svg"}) {
            known = known || tag == own;
        }
        FUZZ_CHECK(known);
    }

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
