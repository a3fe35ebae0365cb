// SPDX-License-Identifier: MIT
#include "app/main_window.hpp"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "app/menu_commands.hpp"
#include "quorvel/build_config.hpp"
#include "resources/resources.hpp"

namespace quorvel::app {

using namespace resources;
using platform::Msg;
using platform::Window;

namespace {

constexpr int kDocumentItems[] = {kCmdSave, kCmdSaveAs, kCmdPrintToFile};

void SetDocumentItems(Window window, platform::MenuState state) {
    for (int id : kDocumentItems) platform::EnableMenuItem(window, id, state);
}

// A new window has no document: no file name, the document items grayed.
std::intptr_t OnCreate(Window window) {
    ActiveEditor().doc.current_file_name.clear();
    GrayDocumentItems(window);
    return 0;
}

// The class's white background is all the client area shows.
std::intptr_t OnPaint() { return 0; }

// The help window goes with the main window; then the message loop ends.
std::intptr_t OnDestroy(Window window) {
    platform::WinHelp(window, "", platform::HelpCommand::kQuit);
    platform::PostQuitMessage(0);
    return 0;
}

void ShowAbout(Window window) {
    const std::string text = std::string(kWindowTitle) + "\n" + std::string(build_config::kAboutLine1) + "\n" +
                             std::string(build_config::kAboutLine2) + "\n";
    platform::MessageBox(window, text, kAboutCaption, platform::kMbIconInformation | platform::kMbOk);
}

std::intptr_t OnCommand(Window window, int id) {
    switch (id) {
        case kCmdAbout: ShowAbout(window); break;
        case kCmdHelp: platform::WinHelp(window, kHelpFile, platform::HelpCommand::kIndex); break;
        case kCmdNew:
        case kCmdOpen:
        case kCmdSave:
        case kCmdSaveAs:
        case kCmdExit:
        case kCmdPrintToFile: HandleFileCommand(window, id); break;
        default: break;
    }
    return 0;
}

}  // namespace

void GrayDocumentItems(Window window) { SetDocumentItems(window, platform::MenuState::kGrayed); }
void EnableDocumentItems(Window window) { SetDocumentItems(window, platform::MenuState::kEnabled); }

void ResetMemoryChannels(ChannelPlan& plan) {
    for (ChannelRecord& rec : plan.memory) rec = ChannelRecord{};
}

std::intptr_t MAINWNDPROC(Window window, Msg msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case Msg::kCreate: return OnCreate(window);
        case Msg::kPaint: return OnPaint();
        case Msg::kDestroy: return OnDestroy(window);
        case Msg::kCommand: return OnCommand(window, static_cast<int>(wparam));
        case Msg::kClose: return OnCloseBox(window);
        default: return platform::DefWindowProc(window, msg, wparam, lparam);
    }
}

int RunProgram(EditorState& app) {
    SetActiveEditor(&app);
    platform::WindowClass cls;
    cls.name = kWindowClassName;
    cls.proc = MAINWNDPROC;
    cls.menu = kMainMenu;
    if (!platform::RegisterWindowClass(cls)) return 0;
    const int width = (2 * platform::ScreenWidth()) / 3;
    const int height = platform::ScreenHeight() / 3;
    const Window window = platform::CreateMainWindow(kWindowClassName, kWindowTitle, platform::kDefaultPosition,
                                                     platform::kDefaultPosition, width, height);
    if (!window) return 0;
    platform::ShowWindow(window);
    platform::UpdateWindow(window);
    ResetMemoryChannels(app.plan);
    const int code = platform::RunMessageLoop();
    SetActiveEditor(nullptr);
    return code;
}

int ReportingUncaught(const std::function<int()>& run) {
    // Told without allocating: memory may be what ran out.
    try {
        return run();
    } catch (const std::bad_alloc&) {
        std::fputs("quorvel: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: %s\n", e.what());
    } catch (...) {
        std::fputs("quorvel: an unknown exception ended the program\n", stderr);
    }
    return 1;
}

}  // namespace quorvel::app
