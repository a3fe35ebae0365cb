// quorvel: the desktop editor of the modem's EPROM image.
#include "app/main_window.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    if (const int code = quorvel::platform::StartPlatform(argc, argv)) return code;
    // One state for the whole run; the image block lives in it.
    static quorvel::app::AppState app;
    return quorvel::app::RunProgram(app);  // the command line is not used
}
