// SPDX-License-Identifier: MIT
#include "dialog/frequency_dialog.hpp"

#include <string>

#include "dialog/editor_state.hpp"
#include "image/range_check.hpp"
#include "image/synth_sequence.hpp"
#include "image/text_values.hpp"
#include "resources/resources.hpp"

namespace quorvel {

using namespace resources;
using platform::Msg;
using platform::Window;

namespace {

int TxField(std::size_t i) { return kTxFieldBase + 3 * static_cast<int>(i); }
int RxField(std::size_t i) { return kRxFieldBase + 3 * static_cast<int>(i); }
int RcField(std::size_t i) { return kRcFieldBase + 3 * static_cast<int>(i); }
int TuneupField(std::size_t i) { return kTuneupFieldBase + static_cast<int>(i); }

std::string FieldText(Window dialog, int id) { return platform::GetDlgItemText(dialog, id, kFieldReadLength); }

int OnInitDialog(Window dialog, std::intptr_t param) {
    FillFields(dialog);
    platform::CheckDlgButton(dialog, kUpdateFpgaBox, (param & 0xFFFF) == 1);
    platform::CheckDlgButton(dialog, kRangeCheckBox, true);
    platform::SetWindowText(dialog, ActiveEditor().doc.current_file_name);
    platform::SetFocusToItem(dialog, TxField(0));
    return 0;  // the focus stays on the TX field of channel 0
}

// Ok: read the fields back, and end unless the range check marked a field.
int OnOk(Window dialog) {
    ReadBackFields(dialog);
    if (RangeCheck(dialog) != 1) platform::EndDialog(dialog, kDialogReadBack);
    return 1;
}

int OnCommand(Window dialog, int id) {
    switch (id) {
        case platform::kIdOk: return OnOk(dialog);
        case platform::kIdCancel: platform::EndDialog(dialog, kDialogCancelled); return 1;
        case kCopyFromRxButton: CopyRxColumn(dialog); return 1;
        default: return 0;
    }
}

// The Close box reads the fields back without a range check.
int OnClose(Window dialog) {
    ReadBackFields(dialog);
    platform::EndDialog(dialog, kDialogReadBack);
    return 1;
}

}  // namespace

int FSETDLGPROC(Window dialog, Msg msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case Msg::kInitDialog: return OnInitDialog(dialog, lparam);
        case Msg::kCommand: return OnCommand(dialog, static_cast<int>(wparam));
        case Msg::kClose: return OnClose(dialog);
        default: return 0;
    }
}

int FillFields(Window dialog) {
    const std::string band =
        std::to_string(static_cast<int>(kLowestMHz)) + ".." + std::to_string(static_cast<int>(kHighestMHz));
    platform::SetDlgItemText(dialog, kTxRangeLabel, band);
    platform::SetDlgItemText(dialog, kRxRangeLabel, band);
    platform::SetDlgItemText(dialog, kTuneupRangeLabel, band);
    platform::SetDlgItemText(dialog, kRcRangeLabel, "1.." + std::to_string(RcCodeCount()));

    const EpromImage& image = ActiveEditor().image;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        platform::SetDlgItemText(dialog, TxField(i), SlotText(image, TextSlotOffset(kModemHalf, i, kTxSlot)));
        platform::SetDlgItemText(dialog, RxField(i), SlotText(image, TextSlotOffset(kModemHalf, i, kRxSlot)));
        platform::SetDlgItemText(dialog, RcField(i), SlotText(image, TextSlotOffset(kModemHalf, i, kRcSlot)));
    }
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        platform::SetDlgItemText(dialog, TuneupField(i), SlotText(image, TextSlotOffset(kTuneupHalf, i, kTxSlot)));
    }
    return 1;
}

int ReadBackFields(Window dialog) {
    EditorState& editor = ActiveEditor();
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        ChannelRecord& rec = editor.plan.memory[i];
        rec.tx = DecimalValue(FieldText(dialog, TxField(i)));
        rec.rx = DecimalValue(FieldText(dialog, RxField(i)));
        rec.rc = RcCodeValue(FieldText(dialog, RcField(i)));
    }
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        const std::string text = FieldText(dialog, TuneupField(i));
        ChannelRecord& rec = editor.plan.tuneup[i];
        rec.tx = DecimalValue(text);
        rec.rx = DecimalValue(text);
        rec.rc = 0;
    }
    editor.doc.update_fpga = platform::IsDlgButtonChecked(dialog, kUpdateFpgaBox) ? 1 : 0;
    return 1;
}

void CopyRxColumn(Window dialog) {
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        platform::SetDlgItemText(dialog, TuneupField(i), platform::GetDlgItemText(dialog, RxField(i), kCopyLength));
    }
}

int RangeCheck(Window dialog) {
    if (!platform::IsDlgButtonChecked(dialog, kRangeCheckBox)) return 0;
    EditorState& editor = ActiveEditor();
    const ChannelPlan kept = editor.plan;
    ReadBackFields(dialog);
    int result = 0;
    auto check = [&](bool passed, int id) {
        if (!passed) {
            MarkField(dialog, id);
            result = 1;
        }
    };
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        const ChannelRecord& rec = editor.plan.memory[i];
        check(FrequencyInRange(rec.tx), TxField(i));
        check(FrequencyInRange(rec.rx), RxField(i));
        check(RcCodeInRange(rec.rc), RcField(i));
    }
    for (std::size_t i = 0; i < kChannelCount; ++i) check(FrequencyInRange(editor.plan.tuneup[i].tx), TuneupField(i));
    editor.plan = kept;
    return result;
}

void MarkField(Window dialog, int id) { platform::DrawTextOverItem(dialog, id, kMarkX, kMarkY, kMarkText); }

}  // namespace quorvel
