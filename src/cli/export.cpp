// export: the image as an EPROM programmer's load file.
#include "cli/cli_support.hpp"
#include "cli/commands.hpp"
#include "files/hex_export.hpp"
#include "files/image_file.hpp"
#include "files/report.hpp"

namespace quorvel::cli {

int RunExport(const ExportOptions& options) {
    ExportFormat format;
    if (!ParseExportFormat(options.format, format)) {
        Error("unknown export format " + Quote(options.format) + " (use ihex or srec)");
        return kExitUsage;
    }
    EpromImage image{};
    IoResult read;
    if (!OpenImageArg(options.image, image, read)) return kExitFailure;
    if (read.bytes != kImageSize || read.longer) {
        Error("warning: " + Quote(options.image) + " is not 32768 bytes long; exporting the 32768-byte image it gives");
    }
    IoResult written;
    if (!ExportImage(options.output, image, format, NamePart(options.image), &written, PosixFileOps(),
                     {ImageInput(options.image, read)})) {
        Error("cannot write " + Quote(options.output) + ": " + written.Reason());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace quorvel::cli
