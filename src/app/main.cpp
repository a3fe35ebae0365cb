// SPDX-License-Identifier: MIT
// quorvel: the desktop editor of the modem's EPROM image.
#include "app/main_window.hpp"
#include "app/settings_folder.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    // Out of memory (or any other exception) ends the program with a line on
    // standard error and status 1, never an abort.
    return quorvel::app::ReportingUncaught([&] {
        if (const int code = quorvel::platform::StartPlatform(argc, argv)) return code;
        // One state for the whole run; the image block lives in it.
        static quorvel::EditorState app;
        // The program stays in the folder it was started in, where the user
        // works (the home folder from the desktop menu); QUORVEL.ini is looked
        // for there and then in the settings folder at each load.
        app.settings_folder = quorvel::app::SettingsFolder(quorvel::app::EnvironmentNow());
        return quorvel::app::RunProgram(app);  // the command line is not used
    });
}
