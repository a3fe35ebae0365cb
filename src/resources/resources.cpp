// SPDX-License-Identifier: MIT
#include "resources/resources.hpp"

namespace quorvel::resources {
namespace {

// The main window's menu. Every item is enabled here; the window grays the
// document items when it is created.
const MenuTemplate kMenu1{
    kMainMenu,
    {
        {"&File",
         false,
         {{"&New", kCmdNew},
          {"", 0},
          {"&Open", kCmdOpen},
          {"&Save", kCmdSave},
          {"Save &As", kCmdSaveAs},
          {"&Print to File", kCmdPrintToFile},
          {"", 0},
          {"E&xit", kCmdExit}}},
        {"&Help", true, {{"&About", kCmdAbout}, {"&Help", kCmdHelp}}},
    },
};

constexpr unsigned kField = kTabStop | kBorder;

// The Frequency Selection dialog, control by control in tab order.
DialogTemplate MakeUserDlg1() {
    DialogTemplate d;
    d.name = kFrequencyDialog;
    d.caption = "Frequency Selection";
    d.style = kCaption | kSystemMenu | kModalFrame;
    d.font = "System";
    d.point_size = 8;
    d.x = 19;
    d.y = 42;
    d.width = 287;
    d.height = 216;

    const int row_y[8] = {30, 50, 70, 90, 110, 131, 151, 170};
    for (int i = 0; i < 8; ++i) {
        const bool low = i >= 5;  // rows 5 to 7 are a unit wider
        d.controls.push_back({kTxFieldBase + 3 * i, ControlKind::kEdit, "", kField, 30, row_y[i], low ? 46 : 45, 12});
        d.controls.push_back({kRxFieldBase + 3 * i, ControlKind::kEdit, "", kField, 101, row_y[i], low ? 46 : 45, 12});
        d.controls.push_back(
            {kRcFieldBase + 3 * i, ControlKind::kEdit, "", kField, low ? 170 : 171, row_y[i], low ? 36 : 35, 12});
    }
    for (int i = 0; i < 8; ++i) {
        const bool low = i >= 5;
        const unsigned style = i == 1 ? kField | kMultiLine : kField;  // field 252 is multi-line
        d.controls.push_back(
            {kTuneupFieldBase + i, ControlKind::kEdit, "", style, low ? 228 : 229, row_y[i], low ? 46 : 45, 12});
    }
    d.controls.push_back({kCopyFromRxButton, ControlKind::kPushButton, "Copy From RX", kTabStop, 225, 197, 53, 12});
    for (int i = 0; i < 8; ++i) {
        d.controls.push_back({-1, ControlKind::kStatic, std::string(1, static_cast<char>('0' + i)), 0, 8, row_y[i] + 2,
                              i >= 3 ? 6 : 5, 8});
    }
    d.controls.push_back({-1, ControlKind::kStatic, "TX Freq (MHZ)", 0, 28, 9, 50, 8});
    d.controls.push_back({-1, ControlKind::kStatic, "RX Freq (MHZ)", 0, 99, 9, 50, 8});
    d.controls.push_back({-1, ControlKind::kStatic, "RC Code", 0, 173, 9, 31, 8});
    d.controls.push_back({-1, ControlKind::kStatic, "Tuneup Freq", 0, 228, 9, 46, 8});
    d.controls.push_back({kTxRangeLabel, ControlKind::kStatic, "", 0, 35, 19, 35, 10});
    d.controls.push_back({kRxRangeLabel, ControlKind::kStatic, "", 0, 106, 19, 35, 10});
    d.controls.push_back({kRcRangeLabel, ControlKind::kStatic, "", 0, 171, 19, 35, 10});
    d.controls.push_back({kTuneupRangeLabel, ControlKind::kStatic, "", 0, 234, 17, 35, 10});
    d.controls.push_back({kUpdateFpgaBox, ControlKind::kAutoCheckBox, "Update FPGA", 0, 30, 188, 58, 12});
    d.controls.push_back({kRangeCheckBox, ControlKind::kAutoCheckBox, "Range Check", 0, 30, 202, 53, 12});
    d.controls.push_back({kOkButton, ControlKind::kPushButton, "Ok", 0, 108, 197, 34, 14});
    d.controls.push_back({kCancelButton, ControlKind::kPushButton, "Cancel", 0, 171, 197, 34, 14});
    d.controls.push_back({-1, ControlKind::kGrayFrame, "", 0, 4, 8, 205, 180});
    d.controls.push_back({-1, ControlKind::kGrayFrame, "", 0, 222, 5, 60, 210});
    return d;
}

const DialogTemplate kUserDlg1 = MakeUserDlg1();

}  // namespace

const MenuTemplate* FindMenu(const std::string& name) { return name == kMenu1.name ? &kMenu1 : nullptr; }

const DialogTemplate* FindDialog(const std::string& name) { return name == kUserDlg1.name ? &kUserDlg1 : nullptr; }

const ControlTemplate* FindControl(const DialogTemplate& dialog, int id) {
    for (const ControlTemplate& c : dialog.controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

}  // namespace quorvel::resources
