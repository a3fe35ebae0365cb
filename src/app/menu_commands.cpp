// SPDX-License-Identifier: MIT
#include "app/menu_commands.hpp"

#include <algorithm>

#include "app/file_dialogs.hpp"
#include "app/main_window.hpp"
#include "dialog/frequency_dialog.hpp"
#include "dialog/plan_checksum.hpp"
#include "image/image_builder.hpp"
#include "resources/resources.hpp"

namespace quorvel::app {

using namespace resources;
using platform::Window;

namespace {

// A failure of the code image load: a beep and a message box naming the file.
AlertSink MessageBoxSink(Window window) {
    return AlertSink{[window](std::string_view caption, std::string_view text, std::string_view, std::string_view) {
        platform::MessageBeep(0xFFFFFFFFu);
        platform::MessageBox(window, text, caption, platform::kMbOk);
    }};
}

// A code area that holds anything: neither the 0xFF of a blank chip nor the
// zero bytes of the image block at start.
bool HoldsCode(const EpromImage& image, std::size_t half) {
    const auto begin = image.begin() + half + kCodeOffset;
    const auto end = begin + kCodeSize;
    return std::any_of(begin, end, [](std::uint8_t b) { return b != 0xFF; }) &&
           std::any_of(begin, end, [](std::uint8_t b) { return b != 0x00; });
}

// Loads the code images for New and for Update FPGA. A load that fails has
// been told to the user; the code images the image held before it are then
// kept as they were, so that a missing file never blanks the firmware of an
// image that has it (only an image with none gets the empty areas).
int LoadCodeImagesFor(Window window) {
    EditorState& editor = ActiveEditor();
    editor.loaded_from.clear();
    const EpromImage before = editor.image;
    const ConfigLocation config = LocateConfigFile(editor.config_name, editor.settings_folder, editor.file_ops);
    if (LoadCodeImages(editor.image, editor.code_paths, MessageBoxSink(window), config.file, editor.file_ops,
                       editor.input_kinds, &editor.loaded_from, config.folder)) {
        return 1;
    }
    if (HoldsCode(before, kModemHalf) || HoldsCode(before, kTuneupHalf)) {
        for (const std::size_t half : {kModemHalf, kTuneupHalf}) {
            std::copy_n(before.begin() + half + kCodeOffset, kCodeSize, editor.image.begin() + half + kCodeOffset);
        }
    }
    return 0;
}

// Yes when the question of a changed document is answered Yes (or needs no asking).
bool Confirm(Window window, const char* question) {
    if (ActiveEditor().doc.modified != 1) return true;
    return platform::MessageBox(window, question, "", platform::kMbIconQuestion | platform::kMbYesNo) ==
           platform::kIdYes;
}

struct DialogOutcome {
    bool bound = false;  // false: the procedure could not be bound and the command ends
    int result = -1;     // kDialogReadBack, kDialogCancelled, or -1 when not created
    std::int32_t checksum_before = 0;
};

// Runs the Frequency Selection dialog once: param 1 for New, 0 for Open.
DialogOutcome RunFrequencyDialog(Window window, std::intptr_t param) {
    DialogOutcome outcome;
    const platform::DialogProcInstance proc = platform::MakeDialogProcInstance(FSETDLGPROC);
    if (!proc) {
        platform::MessageBox(window, kProcInstanceError, "ERROR", platform::kMbOk);
        return outcome;
    }
    outcome.bound = true;
    outcome.checksum_before = PlanChecksum(ActiveEditor().plan);
    outcome.result = platform::DialogBoxParam(kFrequencyDialog, window, proc, param);
    if (outcome.result == -1) platform::MessageBox(window, kDialogCreateError, "ERROR", platform::kMbOk);
    platform::FreeDialogProcInstance(proc);
    return outcome;
}

// A dialog that read its fields back marks the document modified when the
// plan's checksum moved.
void NoteChangedPlan(const DialogOutcome& outcome) {
    EditorState& editor = ActiveEditor();
    if (PlanChecksum(editor.plan) != outcome.checksum_before) editor.doc.modified = 1;
}

void CommandNew(Window window) {
    EditorState& editor = ActiveEditor();
    if (!Confirm(window, kDiscardQuestion)) return;
    const bool discarding = editor.doc.modified == 1;
    GrayDocumentItems(window);
    LoadCodeImagesFor(window);
    if (discarding) editor.doc.modified = 0;  // the old image is gone
    editor.doc.current_file_name = kNewFileName;
    const DialogOutcome outcome = RunFrequencyDialog(window, 1);
    if (!outcome.bound) return;
    // Cancel (or no dialog) builds nothing: the fresh image stays as it is.
    if (outcome.result == kDialogReadBack) {
        NoteChangedPlan(outcome);
        BuildImage(editor.image, editor.plan);
    }
    EnableDocumentItems(window);
}

void CommandOpen(Window window) {
    EditorState& editor = ActiveEditor();
    if (!Confirm(window, kDiscardQuestion)) return;
    const bool discarding = editor.doc.modified == 1;
    if (!OpenImageFile(window)) return;
    if (discarding) editor.doc.modified = 0;  // the old image is gone
    const DialogOutcome outcome = RunFrequencyDialog(window, 0);
    if (!outcome.bound) return;
    // Cancel (or no dialog) leaves the opened image as it was read.
    if (outcome.result == kDialogReadBack) {
        NoteChangedPlan(outcome);
        if (editor.doc.update_fpga != 0) {
            LoadCodeImagesFor(window);
            editor.doc.modified = 1;
        }
        BuildImage(editor.image, editor.plan);
    }
    EnableDocumentItems(window);
}

void CommandExit(Window window) {
    if (Confirm(window, kQuitQuestion)) platform::DestroyWindow(window);
}

}  // namespace

void HandleFileCommand(Window window, int id) {
    switch (id) {
        case kCmdNew: CommandNew(window); break;
        case kCmdOpen: CommandOpen(window); break;
        case kCmdSave: SaveImageTo(window, ActiveEditor().doc.current_file_name); break;
        case kCmdSaveAs: SaveImageFileAs(window); break;
        case kCmdPrintToFile: PrintConfigToFile(window); break;
        case kCmdExit: CommandExit(window); break;
        default: break;
    }
}

std::intptr_t OnCloseBox(Window window) {
    CommandExit(window);
    return 0;
}

}  // namespace quorvel::app
