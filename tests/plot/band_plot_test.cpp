// SPDX-License-Identifier: MIT
// The band plot: its figures held to what quorvel-cli's dividers and show
// print, its layout (out-of-band marks, the largest offset), and the SVG's
// bytes (escaped texts, the same in every locale, a document xmllint takes).
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <map>
#include <optional>
#include <cmath>
#include <nlohmann/json.hpp>

#include "image/image_builder.hpp"
#include "image/layout.hpp"
#include "image/text_values.hpp"
#include "plot/band_drawing.hpp"
#include "plot/band_figures.hpp"
#include "plot/band_plot.hpp"
#include "plot/svg_canvas.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using plot::BandFigures;
using plot::MarkKind;
using plot::PlanMark;
using test::CliRun;

// The example plan of examples/plan.txt, built without code images.
ChannelPlan ExamplePlan() {
    // Each array is indexed by channel number, so memory 1 is 28.500 transmit, 28.525 receive, RC
    // 5. Several tests spell out values taken from these tables, such as "28.525" and 9.421 Hz, so
    // a change here breaks them too.
    ChannelPlan plan;
    const double tx[] = {28.000, 28.500, 29.000, 29.250, 29.500, 29.750, 30.000, 28.125};
    const double rx[] = {28.000, 28.525, 29.000, 28.750, 29.500, 29.125, 30.000, 29.875};
    const std::int16_t rc[] = {1, 5, 12, 17, 23, 30, 34, 35};
    const double tuneup[] = {28.000, 28.500, 29.000, 29.250, 29.500, 29.750, 30.000, 29.100};
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        plan.memory[i] = {tx[i], rx[i], rc[i]};
        // A tune-up channel gets one frequency for both directions, and the tests expect a single
        // mark for it where a memory has separate TX and RX marks.
        plan.tuneup[i] = {tuneup[i], tuneup[i], 0};
    }
    return plan;
}

EpromImage ImageOf(const ChannelPlan& plan) {
    EpromImage image{};
    BuildImage(image, plan);
    return image;
}

// Writes raw bytes straight into a text slot of one half of the image, so a test can plant text
// that a plan could not express. The whole slot is rewritten: the bytes, one 0x00, then 0xFF to
// the end. Empty text gives 0x00 first; text of kSlotSize bytes or more is cut there and gets no
// terminator.
void PutSlot(EpromImage& image, std::size_t half, std::size_t record, std::size_t slot, const std::string& bytes) {
    const std::size_t at = TextSlotOffset(half, record, slot);
    for (std::size_t i = 0; i < kSlotSize; ++i) {
        image[at + i] = i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : i == bytes.size() ? 0x00 : 0xFF;
    }
}

// Every call a layout makes, as text, and each mark's calls under its title.
class RecordingCanvas : public plot::Canvas {
public:
    struct Mark {
        std::string title;
        std::vector<std::string> calls;
    };
    // Only the kind of call is kept for rectangles and lines, so layout changes to them do not
    // disturb the tests.
    void Rect(double, double, double, double, plot::Color) override { Add("rect"); }
    void Line(plot::Point, plot::Point, plot::Color, double, bool) override { Add("line"); }
    // The point count stands in for the points; the curve test reads it back as "polyline 2001".
    void Polyline(std::span<const plot::Point> points, plot::Color, double) override {
        Add("polyline " + std::to_string(points.size()));
    }
    // Only the first point is recorded, and the out-of-band test takes it for the arrow's tip, so
    // the drawing code must list the tip first. The span must not be empty.
    void Polygon(std::span<const plot::Point> points, plot::Color, bool filled) override {
        Add(std::string(filled ? "polygon" : "open polygon") + " at " + plot::SvgNumber(points[0].x) + "," +
            plot::SvgNumber(points[0].y));
    }
    void Circle(plot::Point c, double r, plot::Color, bool filled) override {
        Add(std::string(filled ? "circle" : "open circle") + " at " + plot::SvgNumber(c.x) + "," +
            plot::SvgNumber(c.y) + " r " + plot::SvgNumber(r));
    }
    void Ring(plot::Point c, double r, plot::Color) override {
        Add("ring at " + plot::SvgNumber(c.x) + "," + plot::SvgNumber(c.y) + " r " + plot::SvgNumber(r));
    }
    void Text(plot::Point, std::string_view text, double, plot::Anchor, plot::Color, bool) override {
        Add("text " + std::string(text));
    }
    // Copies the title, since the view need not outlive the call, and sends the calls that follow
    // to this mark until EndMark.
    void BeginMark(std::string_view title) override {
        marks.push_back({std::string(title), {}});
        in_mark = true;
    }
    void EndMark() override { in_mark = false; }
    // Looks at marks.back() only while in_mark is set, which BeginMark does after its push_back,
    // so the vector is not empty then.
    void Add(const std::string& call) { (in_mark ? marks.back().calls : calls).push_back(call); }

    std::vector<std::string> calls;  // outside the marks
    std::vector<Mark> marks;
    bool in_mark = false;
};

TEST(BandFigures, CurveIsWhatDividersPrintAtEveryKilohertz) {
    const std::vector<plot::CurvePoint> curve = plot::BandOffsetCurve();
    ASSERT_EQ(curve.size(), 2001u);
    std::vector<std::string> args{"dividers"};
    // Counting in whole kilohertz and dividing keeps error from building up over the steps; k =
    // 525 gives the argument "28.525". Both band edges are included, hence 2001 values.
    for (int k = 0; k <= 2000; ++k) args.push_back(FixedText(28.0 + k / 1000.0, 3));
    args.push_back("--json");
    test::TempDir dir;
    const CliRun run = test::RunProgram(QUORVEL_CLI_PATH, args, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto figures = nlohmann::json::parse(run.out)["frequencies"];
    ASSERT_EQ(figures.size(), curve.size());
    for (std::size_t k = 0; k < curve.size(); ++k) {
        // Exact equality on doubles: the curve's frequency must be the very value its
        // three-decimal text parses to, not merely close. The index is k + 1 because args[0] is
        // the subcommand.
        EXPECT_EQ(curve[k].mhz, DecimalValue(args[k + 1])) << args[k + 1];
        // dividers rounds to the millihertz (2.1875 to 2.188).
        EXPECT_NEAR(curve[k].off_hz, figures[k]["off_hz"].get<double>(), 0.0005 + 1e-9) << args[k + 1];
    }
}

// Compares marks and show's records one by one, in order. The byte index in the table block of
// memory 2 reduces to 32 * 0 + 10, and the XOR flips that byte's top bit, so the stored words no
// longer match the plan's frequency. A plot that recomputed figures from the frequency would fail
// here.
TEST(BandFigures, MarksAreShowsFiguresOfTheImagesWords) {
    EpromImage image = ImageOf(ExamplePlan());
    // Words of memory 2's RX other than the search's: the mark follows the
    // image, as show does.
    image[kModemHalf + kTableBlockOffset + kChannelBlockSize * 2 + 32 * (80 % 8) + 80 / 8] ^= 0x80;
    test::TempDir dir;
    test::WriteAll(dir.Path("plan.bin"), std::vector<std::uint8_t>(image.begin(), image.end()));
    const CliRun run = test::RunProgram(QUORVEL_CLI_PATH, {"show", "plan.bin", "--format", "json"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    // Flattens show's records into the order PlanMarks uses: TX then RX for a memory, a single
    // entry for a tune-up.
    std::vector<std::pair<std::string, nlohmann::json>> shown;
    const auto doc = nlohmann::json::parse(run.out);
    for (const auto& r : doc["records"]) {
        const std::string name =
            (r["record"] == "memory" ? "memory " : "tune-up ") + std::to_string(r["number"].get<int>());
        if (r["record"] == "memory") {
            shown.push_back({name + " TX", r["tx"]});
            shown.push_back({name + " RX", r["rx"]});
        } else {
            shown.push_back({name, r["tx"]});
        }
    }
    const std::vector<PlanMark> marks = plot::PlanMarks(image);
    ASSERT_EQ(marks.size(), shown.size());
    // Guards the test itself: if the flipped bit drew no note from show, the comparison would
    // prove nothing about damaged words.
    bool moved = false;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const auto& [name, f] = shown[i];
        EXPECT_EQ(plot::MarkName(marks[i]), name);
        EXPECT_EQ(marks[i].figures.r, f["r"].get<int>()) << name;
        EXPECT_EQ(marks[i].figures.n, f["n"].get<int>()) << name;
        EXPECT_NEAR(marks[i].figures.off_hz, f["off_hz"].get<double>(), 0.0005 + 1e-9) << name;
        EXPECT_NEAR(marks[i].figures.off_ppm, f["off_ppm"].get<double>(), 0.0005 + 1e-9) << name;
        moved = moved || f["notes"].size() > 0;
    }
    EXPECT_TRUE(moved) << "the damaged words were not noticed by show";
    // Index 3 is memory 1 RX, after memory 0 TX, memory 0 RX and memory 1 TX.
    EXPECT_EQ(marks[3].rc, "5");
    EXPECT_EQ(marks[3].text, "28.525");
}

TEST(BandFigures, LargestOffsetIsTheLargestInSizeAndTheFirstOfEquals) {
    // Sets the offset alone and leaves the other fields at their defaults, so the choice can
    // depend on nothing but off_hz and position.
    auto marks_of = [](std::vector<double> offsets) {
        std::vector<PlanMark> marks(offsets.size());
        for (std::size_t i = 0; i < offsets.size(); ++i) marks[i].figures.off_hz = offsets[i];
        return marks;
    };
    // NaN marks an unknown figure. Every ordered comparison with it is false, so a search that
    // started from a NaN at index 0 would never leave it; the third case expects index 1.
    const double nan = std::nan("");
    const struct {
        const char* name;
        std::vector<double> offsets;
        std::optional<std::size_t> largest;
    } cases[] = {
        {"negative beats smaller positive", {2.0, -9.5, 9.4}, 1},
        {"first of equal sizes", {3.0, -3.0, 1.0}, 0},
        {"unknown figures skipped", {nan, 0.5, nan}, 1},
        {"none known", {nan, nan}, std::nullopt},
        {"no marks", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(plot::LargestOffset(marks_of(c.offsets)), c.largest) << c.name;
    // The example plan's: memory 1 RX, as show's table has it.
    const BandFigures f = plot::FiguresOfImage(ImageOf(ExamplePlan()));
    // An assertion, not an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(f.largest);
    EXPECT_EQ(plot::MarkName(f.marks[*f.largest]), "memory 1 RX");
}

// The marks' calls by the first line of their titles.
std::map<std::string, std::vector<RecordingCanvas::Mark>> MarksByName(const RecordingCanvas& canvas) {
    std::map<std::string, std::vector<RecordingCanvas::Mark>> by_name;
    // The name ends at the comma before the RC or, without an RC, at the newline: "memory 1 RX, RC
    // 5\n..." gives "memory 1 RX" and "tune-up 7\n..." gives "tune-up 7". A mark shared by several
    // channels is filed under the first of them only. The value is a vector because one name can
    // have a mark in each panel.
    for (const auto& m : canvas.marks) by_name[m.title.substr(0, m.title.find_first_of(",\n"))].push_back(m);
    return by_name;
}

TEST(BandDrawing, OutOfBandValuesAreOpenMarksAtTheEdgeAndSaySo) {
    ChannelPlan plan = ExamplePlan();
    plan.memory[3].tx = 31.5;   // above the band
    plan.memory[5].rx = 27.25;  // below it
    // As "1e999" reads: the image's slot holds "inf", which reads as 0 MHz.
    plan.tuneup[7] = {HUGE_VAL, HUGE_VAL, 0};
    RecordingCanvas canvas;
    plot::DrawBandPlot(plot::FiguresOfImage(ImageOf(plan)), canvas);
    // Not const, since operator[] is used for lookup; a missing name yields an empty vector and
    // fails the size check.
    auto marks = MarksByName(canvas);
    const struct {
        const char* name;
        const char* edge;
        const char* x;
    } cases[] = {{"memory 3 TX", "30", "930"}, {"memory 5 RX", "28", "100"}, {"tune-up 7", "28", "100"}};
    for (const auto& c : cases) {
        // One mark in the band panel, one on the offset panel's edge.
        ASSERT_EQ(marks[c.name].size(), 2u) << c.name;
        for (const auto& m : marks[c.name]) {
            EXPECT_NE(m.title.find(std::string("\nout of band: drawn at the ") + c.edge + " MHz edge"),
                      std::string::npos)
                << m.title;
            ASSERT_FALSE(m.calls.empty()) << c.name;
            // The test with rfind at position 0 is a prefix match, so the arrow has to be the
            // mark's first call.
            const std::string head = "open polygon at ";
            EXPECT_EQ(m.calls[0].rfind(head, 0), 0u) << c.name << ": " << m.calls[0];
            // stod stops at the comma between the coordinates, leaving x alone.
            const double tip = std::stod(m.calls[0].substr(head.size()));
            // The band runs from x = 100 at 28 MHz to x = 930 at 30 MHz, and the tip lies 6 beyond
            // the edge: 936 for memory 3 TX, 94 for the two marks at the lower edge.
            EXPECT_EQ(tip, std::stod(c.x) + (std::string(c.edge) == "30" ? 6 : -6)) << c.name << ": arrow points out";
        }
    }
    // A frequency in the band is a filled mark, and its title says nothing of an edge.
    ASSERT_EQ(marks["memory 3 RX"].size(), 2u);
    for (const auto& m : marks["memory 3 RX"]) {
        // The prefix also rules out an open mark, which would be recorded as "open circle at ".
        EXPECT_EQ(m.calls[0].rfind("circle at ", 0), 0u) << m.calls[0];
        EXPECT_EQ(m.title.find("out of band"), std::string::npos);
    }
}

TEST(BandDrawing, NamesTheLargestOffsetAndDrawsTheWholeCurve) {
    RecordingCanvas canvas;
    plot::DrawBandPlot(plot::FiguresOfImage(ImageOf(ExamplePlan())), canvas);
    // Searches only calls made outside marks, so the summary text must not be drawn between
    // BeginMark and EndMark.
    const auto has = [&](const std::string& call) {
        return std::find(canvas.calls.begin(), canvas.calls.end(), call) != canvas.calls.end();
    };
    // The ppm figure is the offset in hertz over the frequency in megahertz: 9.421 / 28.525 =
    // 0.330.
    EXPECT_TRUE(has("text Largest offset of the plan: memory 1 RX at 28.525 MHz, +9.421 Hz (+0.330 ppm)"));
    // ... and rings it on the curve, at 28.525 MHz.
    EXPECT_EQ(std::count_if(canvas.calls.begin(), canvas.calls.end(),
                            [](const std::string& c) { return c.rfind("ring at 317.8", 0) == 0; }),
              1);
    const auto curve = std::find_if(canvas.marks.begin(), canvas.marks.end(),
                                    [](const auto& m) { return m.title.rfind("The synthesizer's offset", 0) == 0; });
    ASSERT_NE(curve, canvas.marks.end());
    // Comparing the whole list means the curve is one unbroken polyline and its mark holds nothing
    // else.
    EXPECT_EQ(curve->calls, std::vector<std::string>{"polyline 2001"});
    // Equal words at one frequency are one mark on the curve, titled with
    // each: memory 0's TX and RX and tune-up 0 are all 28.000 MHz.
    const auto shared = std::find_if(canvas.marks.begin(), canvas.marks.end(), [](const auto& m) {
        return m.title.find("memory 0 TX") == 0 && m.title.find("memory 0 RX") != std::string::npos;
    });
    ASSERT_NE(shared, canvas.marks.end());
    // Entries in a shared title are parted by a blank line, and a tune-up's entry goes from name
    // to frequency without an RC.
    EXPECT_NE(shared->title.find("\n\ntune-up 0\nwanted 28.000000 MHz (\"28.000\")"), std::string::npos)
        << shared->title;
}

TEST(BandSvg, MarkTitlesCarryTheFigures) {
    const std::string svg = plot::BandSvg(ImageOf(ExamplePlan()));
    EXPECT_NE(svg.find("<title>memory 1 RX, RC 5\nwanted 28.525000 MHz (&quot;28.525&quot;)\n"
                       "makes 28.525009 MHz (R 3319, N 12705)\noff +9.421 Hz, +0.330 ppm</title>"),
              std::string::npos);
}

TEST(BandSvg, TextsFromTheImageAreEscaped) {
    // One image serves all the cases; PutSlot overwrites the full slot, so no bytes of an earlier,
    // longer text remain.
    EpromImage image = ImageOf(ExamplePlan());
    // Bytes that are not valid UTF-8 are read as Latin-1, so 0xE9 becomes C3 A9, while valid UTF-8
    // passes unchanged. Control characters are spelled out as \x escapes of their UTF-8 bytes:
    // 0x9B turns into C2 9B and is shown as \xc2\x9b.
    const struct {
        const char* name;
        std::string slot;
        std::string shown;
    } cases[] = {
        {"markup", "<&\"'>", "&lt;&amp;&quot;&apos;&gt;"},
        {"Latin-1", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"UTF-8 kept", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"control bytes", "a\x1B[2J\x01", "a\\x1b[2J\\x01"},
        {"a C1 control", "x\x9Bz", "x\\xc2\\x9bz"},
    };
    for (const auto& c : cases) {
        PutSlot(image, kModemHalf, 4, kRcSlot, c.slot);
        const std::string svg = plot::BandSvg(image);
        // The RC text reaches the SVG by two routes, the mark's title and the visible label, and
        // each has to be escaped.
        EXPECT_NE(svg.find("memory 4 TX, RC " + c.shown + "\n"), std::string::npos) << c.name;
        EXPECT_NE(svg.find(">4 (RC " + c.shown + ")</text>"), std::string::npos) << c.name;
    }
}

TEST(BandSvg, NumbersHaveTwoDecimalsAtMostAndNoNegativeZero) {
    // -0.004 rounds to a negative zero and must lose its sign. 100.125 is exact in binary, so it
    // is a true tie and goes to the even digit, 100.12. NaN becomes 0, as "nan" is no SVG number.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0"},         {-0.0, "0"},      {-0.004, "0"},       {12, "12"},       {0.5, "0.5"},
                 {-3.25, "-3.25"}, {929.999, "930"}, {100.125, "100.12"}, {1e6, "1000000"}, {std::nan(""), "0"}};
    for (const auto& c : cases) EXPECT_EQ(plot::SvgNumber(c.value), c.text) << c.value;
}

TEST(BandSvg, SameBytesInEveryLocaleAndBothUsesHoldOnePicture) {
    const EpromImage image = ImageOf(ExamplePlan());
    const std::string document = plot::BandSvg(image);
    const std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    ASSERT_EQ(document.rfind(prolog + "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\"", 0), 0u);
    // The inline form is the document minus the XML declaration, which may stand only at the very
    // start of an XML document.
    EXPECT_EQ(plot::BandSvg(image, plot::SvgUse::Inline), document.substr(prolog.size()));
    EXPECT_EQ(document.substr(document.size() - 7), "</svg>\n");
    // Called after the reference document is made, so the two renderings differ in locale alone.
    const char* chosen = test::UseDecimalCommaLocale();
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string in_locale = plot::BandSvg(image);
    // Restored before the comparison, so later tests in this process do not run with a decimal
    // comma.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(in_locale, document) << chosen;
}

TEST(BandSvg, XmllintTakesTheDocumentOfAnyImage) {
    const std::string xmllint = test::FindProgram("xmllint");
    if (xmllint.empty()) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    // Texts hard on XML: "]]>" may not appear literally in character data, 0x01 is barred from XML
    // 1.0 even as a reference, and EF BF BE encodes U+FFFE, which is not an XML character.
    EpromImage odd = ImageOf(ExamplePlan());
    PutSlot(odd, kModemHalf, 0, kRcSlot, "<]]>&\x01\xFF");
    PutSlot(odd, kModemHalf, 1, kTxSlot, "\xEF\xBF\xBE--");
    PutSlot(odd, kModemHalf, 2, kRcSlot, "\xC3\xA9\x01\x7F");
    EpromImage blank;
    // All 0xFF is how an erased EPROM reads, so this image holds no plan at all.
    blank.fill(0xFF);
    const struct {
        const char* name;
        EpromImage image;
    } cases[] = {{"example", ImageOf(ExamplePlan())}, {"odd texts", odd}, {"blank", blank}, {"zeros", EpromImage{}}};
    test::TempDir dir;
    for (const auto& c : cases) {
        for (const auto use : {plot::SvgUse::Document, plot::SvgUse::Inline}) {
            test::WriteAll(dir.Path("plot.svg"), plot::BandSvg(c.image, use));
            const CliRun run = test::RunProgram(xmllint, {"--noout", "--nonet", "plot.svg"}, dir.path);
            EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
            // xmllint can exit with 0 after a mere warning; with --noout a well-formed file prints
            // nothing, so empty error output is the stricter check.
            EXPECT_EQ(run.err, "") << c.name;
        }
    }
}

TEST(BandPng, PaintsThePictureWhereTheBuildHasCairo) {
    // Starts non-empty so that the branch without cairo shows the output being cleared on failure.
    std::vector<std::uint8_t> png{1, 2, 3};
    std::string error;
    const int ok = plot::BandPng(ImageOf(ExamplePlan()), png, error);
    if (!plot::PngAvailable()) {
        EXPECT_EQ(ok, 0);
        EXPECT_TRUE(png.empty());
        EXPECT_EQ(error, "PNG output needs cairo, which this build does not have; use --format svg");
        return;
    }
    ASSERT_EQ(ok, 1) << error;
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The header words below read up to byte 23; without this the indexing could run past the end.
    ASSERT_GT(png.size(), 24u);
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    // IHDR: width and height, big-endian, twice the picture's pixels.
    auto word = [&](std::size_t at) {
        // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would
        // not fit a signed int. A width of 1920 is stored as 00 00 07 80.
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
               png[at + 3];
    };
    // Width sits at 16, after the 8-byte signature and the chunk's 4-byte length and 4-byte type;
    // height follows at 20.
    EXPECT_EQ(word(16), 2 * plot::kPlotWidth);
    EXPECT_EQ(word(20), 2 * plot::kPlotHeight);
}

}  // namespace
}  // namespace quorvel
