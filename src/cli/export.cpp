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
    WarnAboutSize(options.image, read);
    const std::string header(NamePart(InputName(options.image)));
    if (options.output == kStandardStream) {
        const std::string text = format == ExportFormat::kIntelHex ? IntelHexText(image) : SRecordText(image, header);
        return WriteStandardOutput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, false)
                   ? kExitOk
                   : kExitFailure;
    }
    IoResult written;
    if (!ExportImage(options.output, image, format, header, &written, PosixFileOps(),
                     {ImageInput(options.image, read)})) {
        Error("cannot write " + Quote(options.output) + ": " + written.Reason());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace quorvel::cli
