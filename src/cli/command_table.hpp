// SPDX-License-Identifier: MIT
// quorvel-cli's subcommands, one table: each one's name and description, its
// options, the files it reads and its run. A new subcommand is a class
// below the others in command_table.cpp and a row of kCommands.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <span>
#include <string_view>

#include "files/file_io.hpp"

namespace quorvel::cli {

// A subcommand's options once CLI11 has parsed them, and its run.
class CommandRun {
public:
    virtual ~CommandRun() = default;
    // The files named to be read that standard output must not be (a
    // command that writes its output elsewhere names none).
    virtual void AddReads(Inputs& named) const { (void)named; }
    // The exit status of the process (see commands.hpp).
    virtual int Run() = 0;
};

struct Command {
    std::string_view name;
    std::string_view description;
    // The command's options added to its CLI11 subcommand `app`, bound to
    // the CommandRun made.
    std::unique_ptr<CommandRun> (*make)(CLI::App& app);
    // verify and diff answer as cmp does: output that could not be written
    // is trouble (2), not a failure (1).
    bool compares = false;
    // Where set: the command's arguments (those after its name) read without
    // CLI11 when they are in a form it reads alike; nullptr for any other,
    // which make and CLI11 then take.
    std::unique_ptr<CommandRun> (*read_plain)(std::span<char* const> args) = nullptr;
};

// Every subcommand, in the order --help lists them.
std::span<const Command> Commands();

}  // namespace quorvel::cli
