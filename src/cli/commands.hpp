// SPDX-License-Identifier: MIT
// The subcommands of quorvel-cli. Each returns the process's exit status:
// 0 success, 1 a failure, 2 a usage error; verify and diff as cmp does: 0
// sound or equal, 1 findings or differences, 2 trouble (a file that cannot be
// read, a usage error).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitTrouble = 2;  // verify and diff: a file could not be read

struct BuildOptions {
    std::string plan;         // "-" reads standard input
    std::string plan_format;  // "report" or "csv"; empty: by the plan's extension
    std::string output;       // "-" writes the image to standard output
    std::string config;       // the configuration file, "QUORVEL.ini" by default
    bool range_check = true;
    bool verbose = false;  // print the saved image's checksum line
};
int RunBuild(const BuildOptions& options);

struct ReportOptions {
    std::string image;
    std::string output;  // empty or "-": standard output
    std::string format;  // "text" (the 12-line report) or "html" (the production sheet); empty: by the output's name
};
int RunReport(const ReportOptions& options);

// The day of a production sheet: now, or as SOURCE_DATE_EPOCH sets it (null
// or empty: not set), so that a sheet can be made again byte for byte. false, with the
// message in error, for a value that is not whole seconds since 1970.
bool SheetDate(const char* source_date_epoch, std::int64_t now, std::int64_t& date, std::string& error);

struct DividersOptions {
    std::vector<std::string> frequencies;  // MHz, as typed
    bool json = false;
};
int RunDividers(const DividersOptions& options);

struct VerifyOptions {
    std::vector<std::string> images;
    std::string config;   // a configuration file whose code images each image must hold; empty: none
    std::string against;  // a master image each image is held to, as a read-back of it; empty: none
    bool json = false;
};
int RunVerify(const VerifyOptions& options);

struct ShowOptions {
    std::string image;
    std::string format = "text";  // text, csv or json
};
int RunShow(const ShowOptions& options);

struct DiffOptions {
    std::string a, b;
    bool json = false;
};
int RunDiff(const DiffOptions& options);

struct ExportOptions {
    std::string image;
    std::string format;  // ihex or srec
    std::string output;
    std::string offset = "0";         // the image's address in the chip, decimal or 0x hex
    std::string record_bytes = "32";  // data bytes per record: 16 or 32
};
int RunExport(const ExportOptions& options);

struct ChecksumOptions {
    std::vector<std::string> images;
    bool json = false;
    bool sha256sum = false;  // sha256sum's own line form, for sha256sum -c
};
int RunChecksum(const ChecksumOptions& options);

struct PlotOptions {
    std::string image;   // "-" reads standard input
    std::string output;  // "-" writes to standard output
    std::string format;  // svg or png; empty: by the output's name (standard output: svg)
};
int RunPlot(const PlotOptions& options);

}  // namespace quorvel::cli
