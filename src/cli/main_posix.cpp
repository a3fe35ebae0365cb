// SPDX-License-Identifier: MIT
// quorvel-cli's entry point on POSIX systems: the arguments are bytes as
// the shell gave them, taken as UTF-8.
#include "cli/cli_support.hpp"

int main(int argc, char** argv) { return quorvel::cli::RunProgram(argc, argv); }
