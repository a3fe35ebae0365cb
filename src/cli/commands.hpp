// The subcommands of quorvel-cli. Each returns the process's exit status:
// 0 success, 1 a failure or finding, 2 a usage error.
#pragma once

#include <string>
#include <vector>

namespace quorvel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct BuildOptions {
    std::string plan;    // "-" reads standard input
    std::string output;
    std::string config;  // the configuration file, "QUORVEL.ini" by default
    bool range_check = true;
};
int RunBuild(const BuildOptions& options);

struct ReportOptions {
    std::string image;
    std::string output;  // empty: standard output
};
int RunReport(const ReportOptions& options);

struct DividersOptions {
    std::vector<std::string> frequencies;  // MHz, as typed
    bool json = false;
};
int RunDividers(const DividersOptions& options);

}  // namespace quorvel::cli
