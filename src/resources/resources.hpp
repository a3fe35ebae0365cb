// SPDX-License-Identifier: MIT
// The program's resources as data: the menu "MENU_1" and the dialog template
// "UserDlg1", control by control, in dialog units.
#pragma once

#include <string>
#include <vector>

#include "resources/button_ids.hpp"

namespace quorvel::resources {

// ---- menus ---------------------------------------------------------------------
struct MenuItem {
    std::string text;  // with '&' before the mnemonic; empty for a separator
    int id = 0;        // command id; 0 for a separator
};

struct MenuPopup {
    std::string text;
    bool at_right = false;  // placed at the right end of the menu bar
    std::vector<MenuItem> items;
};

struct MenuTemplate {
    std::string name;
    std::vector<MenuPopup> popups;
};

// ---- dialogs -------------------------------------------------------------------
enum class ControlKind { kEdit, kStatic, kAutoCheckBox, kPushButton, kGrayFrame };

enum ControlStyle : unsigned {
    kTabStop = 0x1,
    kBorder = 0x2,
    kMultiLine = 0x4,
};

struct ControlTemplate {
    int id = -1;  // -1 for a control that is never addressed
    ControlKind kind = ControlKind::kStatic;
    std::string text;
    unsigned style = 0;
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
};

enum DialogStyle : unsigned {
    kCaption = 0x1,
    kSystemMenu = 0x2,
    kModalFrame = 0x4,
};

struct DialogTemplate {
    std::string name;
    std::string caption;
    unsigned style = 0;
    std::string font;
    int point_size = 8;
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
    std::vector<ControlTemplate> controls;    // in tab order
};

const MenuTemplate* FindMenu(const std::string& name);      // nullptr for an unknown name
const DialogTemplate* FindDialog(const std::string& name);  // nullptr for an unknown name
const ControlTemplate* FindControl(const DialogTemplate& dialog, int id);

// The names used by the program.
inline constexpr char kMainMenu[] = "MENU_1";
inline constexpr char kFrequencyDialog[] = "UserDlg1";

// Control ids of the Frequency Selection dialog.
inline constexpr int kTxFieldBase = 201;      // TX of memory channel i: 201 + 3i
inline constexpr int kRxFieldBase = 202;      // RX of memory channel i: 202 + 3i
inline constexpr int kRcFieldBase = 203;      // RC of memory channel i: 203 + 3i
inline constexpr int kTuneupFieldBase = 251;  // tune-up record i: 251 + i
inline constexpr int kTxRangeLabel = 301;
inline constexpr int kRxRangeLabel = 302;
inline constexpr int kRcRangeLabel = 303;
inline constexpr int kTuneupRangeLabel = 304;
inline constexpr int kUpdateFpgaBox = 227;
inline constexpr int kRangeCheckBox = 228;
inline constexpr int kCopyFromRxButton = 249;
// Ok and Cancel: kOkButton and kCancelButton (button_ids.hpp), which the
// platform's kIdOk and kIdCancel equal.

// Menu command ids.
inline constexpr int kCmdNew = 101;
inline constexpr int kCmdOpen = 102;
inline constexpr int kCmdSave = 103;
inline constexpr int kCmdSaveAs = 104;
inline constexpr int kCmdExit = 105;
inline constexpr int kCmdAbout = 106;
inline constexpr int kCmdPrintToFile = 107;
inline constexpr int kCmdHelp = 108;

}  // namespace quorvel::resources
