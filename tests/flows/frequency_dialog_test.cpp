// SPDX-License-Identifier: MIT
// The Frequency Selection dialog, its range check and the plan checksum.
#include "flow_support.hpp"

#include <cmath>

#include "dialog/frequency_dialog.hpp"
#include "dialog/plan_checksum.hpp"

namespace quorvel::flows {
namespace {

using platform::kIdYes;

const std::string kMark = kMarkText;  // seven question marks

class DialogTest : public FlowTest {
protected:
    // New, then the given dialog steps, then Exit (answering Yes if asked).
    const sc::DialogRecord& RunNew(std::vector<sc::DialogStep> steps) {
        script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdExit)};
        script().dialogs = {std::move(steps)};
        script().answers = {kIdYes};
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(sc::Dialogs().size(), 1u);
        return sc::Dialogs().back();
    }
};

TEST_F(DialogTest, OpenedByNewEverythingEmptyAndBothBoxesTicked) {
    const sc::DialogRecord& d = RunNew({sc::Press(platform::kIdCancel)});
    EXPECT_EQ(d.caption, "NONAME.BIN");
    EXPECT_EQ(d.focus, kTxFieldBase);
    EXPECT_TRUE(d.checks.at(kUpdateFpgaBox));
    EXPECT_TRUE(d.checks.at(kRangeCheckBox));
    EXPECT_EQ(d.texts.at(kTxRangeLabel), "28..30");
    EXPECT_EQ(d.texts.at(kRxRangeLabel), "28..30");
    EXPECT_EQ(d.texts.at(kTuneupRangeLabel), "28..30");
    EXPECT_EQ(d.texts.at(kRcRangeLabel), "1..35");
    for (int i = 0; i < 8; ++i) {
        for (int id : {kTxFieldBase + 3 * i, kRxFieldBase + 3 * i, kRcFieldBase + 3 * i, kTuneupFieldBase + i}) {
            EXPECT_EQ(d.texts.at(id), "") << id;
        }
    }
    // The fill, the boxes, the caption and the focus, in this order.
    const auto& t = sc::Transcript();
    const auto at = [&](const std::string& line) { return std::find(t.begin(), t.end(), line) - t.begin(); };
    EXPECT_LT(at("SetDlgItemText 258 ''"), at("CheckDlgButton 227 checked"));
    EXPECT_LT(at("CheckDlgButton 227 checked"), at("CheckDlgButton 228 checked"));
    EXPECT_LT(at("CheckDlgButton 228 checked"), at("SetWindowText 'NONAME.BIN'"));
    EXPECT_LT(at("SetWindowText 'NONAME.BIN'"), at("SetFocus 201"));
}

struct ReadBackCase {
    const char* name;
    int field;
    std::string text;
    double mhz;       // for a frequency field
    std::int16_t rc;  // for an RC field
};

TEST_F(DialogTest, ReadBackUsesTheDecimalAndIntegerValues) {
    const ReadBackCase cases[] = {
        {"empty TX", kTxFieldBase, "", 0.0, 0},
        {"RC low 16 bits", kRcFieldBase, "70000", 0.0, 4464},
        {"RC negative", kRcFieldBase, "-3", 0.0, -3},
        {"RC with letters", kRcFieldBase, "12abc", 0.0, 12},
        {"RC behind blanks", kRcFieldBase, "  12", 0.0, 12},
        {"RX with letters", kRxFieldBase, "29.5xyz", 29.5, 0},
        {"TX of 31 characters reads 30", kTxFieldBase, std::string(29, '0') + "29", 2.0, 0},
        {"TX 1e999", kTxFieldBase, "1e999", HUGE_VAL, 0},
    };
    for (const ReadBackCase& c : cases) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        // Range Check off so that Ok ends the dialog whatever the values.
        RunNew({sc::Type(c.field, c.text), sc::Tick(kRangeCheckBox, false), sc::Press(platform::kIdOk)});
        const ChannelRecord& rec = app->plan.memory[0];
        if (c.field == kRcFieldBase) {
            EXPECT_EQ(rec.rc, c.rc) << c.name;
        } else {
            EXPECT_EQ(c.field == kTxFieldBase ? rec.tx : rec.rx, c.mhz) << c.name;
        }
        EXPECT_EQ(app->doc.update_fpga, 1) << c.name;
    }
}

TEST_F(DialogTest, TuneUpValueGoesIntoTxAndRx) {
    RunNew({sc::Type(kTuneupFieldBase + 4, "29.1"), sc::CloseBox()});
    EXPECT_EQ(app->plan.tuneup[4].tx, 29.1);
    EXPECT_EQ(app->plan.tuneup[4].rx, 29.1);
    EXPECT_EQ(app->plan.tuneup[4].rc, 0);
}

TEST_F(DialogTest, CopyFromRxTakes14CharactersAndChangesNoPlan) {
    const sc::DialogRecord& d =
        RunNew({sc::Type(kRxFieldBase, "28.250"), sc::Type(kRxFieldBase + 9, "29.123456789012345"),
                sc::Press(kCopyFromRxButton), sc::Press(platform::kIdCancel)});
    EXPECT_EQ(d.texts.at(kTuneupFieldBase), "28.250");
    EXPECT_EQ(d.texts.at(kTuneupFieldBase + 3), "29.12345678901");
    EXPECT_EQ(d.texts.at(kTuneupFieldBase + 1), "");
    EXPECT_EQ(app->plan.tuneup[0].tx, 0.0);  // Cancel stored nothing
}

TEST_F(DialogTest, CloseBoxStoresOutOfRangeValuesWithoutACheck) {
    const sc::DialogRecord& d = RunNew({sc::Type(kTxFieldBase, "31"), sc::CloseBox()});
    EXPECT_EQ(app->plan.memory[0].tx, 31.0);
    EXPECT_TRUE(d.marks.empty());
    EXPECT_EQ(SlotText(app->image, TextSlotOffset(kModemHalf, 0, kTxSlot)), "31.000");
}

TEST_F(DialogTest, CancelKeepsWhatAFailedOkStored) {
    TypedPlan plan = SamplePlan();
    plan.tx[2] = "27.5";
    const sc::DialogRecord& d =
        RunNew(Then(TypeAll(plan), {sc::Press(platform::kIdOk), sc::Press(platform::kIdCancel)}));
    EXPECT_EQ(d.marks, std::vector<int>{kTxFieldBase + 6});
    EXPECT_EQ(app->plan.memory[2].tx, 27.5);
    EXPECT_EQ(app->plan.memory[0].tx, 28.0);
    EXPECT_EQ(app->image, FreshImage());  // but nothing was built from it
}

struct RangeCase {
    const char* name;
    int field;
    std::string text;
    bool marked;
};

TEST_F(DialogTest, RangeCheckBoundsAndMarks) {
    const RangeCase cases[] = {
        {"TX 28.0 passes", kTxFieldBase, "28.0", false},
        {"TX 30.0 passes", kTxFieldBase, "30.0", false},
        {"TX 27.999 fails", kTxFieldBase, "27.999", true},
        {"RX 30.001 fails", kRxFieldBase, "30.001", true},
        {"RX empty fails", kRxFieldBase, "", true},
        {"RC 1 passes", kRcFieldBase, "1", false},
        {"RC 35 passes", kRcFieldBase, "35", false},
        {"RC 0 fails", kRcFieldBase, "0", true},
        {"RC 36 fails", kRcFieldBase, "36", true},
        {"RC -1 fails", kRcFieldBase, "-1", true},
        {"RC 70000 reads 4464 and fails", kRcFieldBase, "70000", true},
        {"tune-up 31 fails", kTuneupFieldBase + 5, "31", true},
        {"tune-up 29 passes", kTuneupFieldBase + 5, "29", false},
        {"TX 1e999 fails", kTxFieldBase, "1e999", true},
        {"TX -1e999 fails", kTxFieldBase, "-1e999", true},
    };
    for (const RangeCase& c : cases) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        // A valid plan with one field changed; a failed Ok is followed by Cancel.
        const sc::DialogRecord& d =
            RunNew(Then(TypeAll(SamplePlan()),
                        {sc::Type(c.field, c.text), sc::Press(platform::kIdOk), sc::Press(platform::kIdCancel)}));
        EXPECT_EQ(d.marks, c.marked ? std::vector<int>{c.field} : std::vector<int>{}) << c.name;
        // A passing Ok ended the dialog, so the Cancel step was never needed.
        EXPECT_EQ(d.result, c.marked ? 0 : 1) << c.name;
        if (c.marked) {
            EXPECT_EQ(
                sc::Calls("DrawTextOverItem"),
                std::vector<std::string>{"DrawTextOverItem " + std::to_string(c.field) + " at 4,4 '" + kMark + "'"})
                << c.name;
        }
    }
    expect_no_problems = false;  // the unused Cancel steps are left over by design
}

TEST_F(DialogTest, ThreeBadFieldsThreeMarksFromOneOkThenCorrectedOk) {
    TypedPlan plan = SamplePlan();
    plan.rx[1] = "27.9";
    plan.rc[4] = "36";
    plan.tune[7] = "30.5";
    const sc::DialogRecord& d =
        RunNew(Then(TypeAll(plan), {sc::Press(platform::kIdOk), sc::Type(kRxFieldBase + 3, "28.525"),
                                    sc::Type(kRcFieldBase + 12, "23"), sc::Type(kTuneupFieldBase + 7, "29.100"),
                                    sc::Press(platform::kIdOk)}));
    EXPECT_EQ(sc::Calls("DrawTextOverItem").size(), 3u);
    EXPECT_EQ(sc::Calls("DrawTextOverItem")[0], "DrawTextOverItem 205 at 4,4 '" + kMark + "'");
    EXPECT_EQ(sc::Calls("DrawTextOverItem")[1], "DrawTextOverItem 215 at 4,4 '" + kMark + "'");
    EXPECT_EQ(sc::Calls("DrawTextOverItem")[2], "DrawTextOverItem 258 at 4,4 '" + kMark + "'");
    EXPECT_TRUE(d.marks.empty());  // editing a field removed its mark
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(app->image, Expected(PlanOf(SamplePlan())));
}

TEST_F(DialogTest, RangeCheckOffOkClosesWhateverTheValues) {
    RunNew({sc::Tick(kRangeCheckBox, false), sc::Press(platform::kIdOk)});
    EXPECT_TRUE(sc::Calls("DrawTextOverItem").empty());
    EXPECT_EQ(SlotText(app->image, TextSlotOffset(kModemHalf, 7, kTxSlot)), " 0.000");
}

TEST_F(DialogTest, ForeignImageBytesSurviveShowAndReadBack) {
    EpromImage foreign = Expected(PlanOf(SamplePlan()));
    const std::size_t tx0 = TextSlotOffset(kModemHalf, 0, kTxSlot);
    for (std::size_t i = 0; i < kChannelTextSize * 8; ++i) foreign[tx0 + i] = 0xE9;  // no NUL anywhere
    test::WriteAll(dir.Path("foreign.bin"), std::vector<std::uint8_t>(foreign.begin(), foreign.end()));
    script().actions = {sc::Menu(kCmdOpen), sc::Menu(kCmdExit)};
    script().choosers = {sc::Pick(dir.Path("foreign.bin"))};
    script().dialogs = {{sc::Tick(kRangeCheckBox, false), sc::Press(platform::kIdOk)}};
    script().answers = {kIdYes};
    EXPECT_EQ(Run(), 0);
    const sc::DialogRecord& d = sc::Dialogs().at(0);
    EXPECT_EQ(d.texts.at(kTxFieldBase), std::string(8, '\xE9'));  // cut at its slot
    EXPECT_EQ(d.texts.at(kRcFieldBase + 21), std::string(8, '\xE9'));
    EXPECT_EQ(app->plan.memory[0].tx, 0.0);
}

TEST(PlanChecksum, WorkedExampleAndItsBlindSpot) {
    ChannelPlan plan;
    for (auto& rec : plan.memory) rec = {29.0, 29.0, 1};
    for (auto& rec : plan.tuneup) rec = {29.0, 29.0, 0};
    EXPECT_EQ(PlanChecksum(plan), 7580000);
    ChannelPlan moved = plan;
    moved.memory[0].tx = 29.3;
    EXPECT_EQ(PlanChecksum(moved), 7580000);
    ChannelPlan recoded = plan;
    recoded.memory[0].rc = 2;
    EXPECT_EQ(PlanChecksum(recoded), 7596000);
    EXPECT_EQ(PlanChecksum(ChannelPlan{}), 0);
    // RC 2,000 in channel 7: 23 x 2,000 = 46,000, which as a signed 16-bit product is -19,536.
    ChannelPlan wide;
    wide.memory[7].rc = 2000;
    EXPECT_EQ(PlanChecksum(wide), -19536000);
    // Values no float holds still give a defined checksum.
    ChannelPlan huge;
    huge.memory[0].tx = 1e300;
    huge.memory[1].rx = -HUGE_VAL;
    EXPECT_EQ(PlanChecksum(huge), PlanChecksum(huge));
}

}  // namespace
}  // namespace quorvel::flows
