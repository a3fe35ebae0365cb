// SPDX-License-Identifier: MIT
// quorvel: the desktop editor of the modem's EPROM image.
#include "app/main_window.hpp"
#include "app/start_folder.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    // Out of memory (or any other exception) ends the program with a line on
    // standard error and status 1, never an abort.
    return quorvel::app::ReportingUncaught([&] {
        if (const int code = quorvel::platform::StartPlatform(argc, argv)) return code;
        // Started from the desktop menu the current folder is the home folder:
        // the configuration folder holds QUORVEL.ini and the code images then.
        quorvel::app::EnterStartFolder();
        // One state for the whole run; the image block lives in it.
        static quorvel::EditorState app;
        return quorvel::app::RunProgram(app);  // the command line is not used
    });
}
