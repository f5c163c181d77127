#pragma once

#include <filesystem>
#include <string>
#include <vector>

// One outside program to run: its argument vector (the program first,
// looked up on PATH when its name holds no "/"), the directory it starts in
// (empty: the caller's), and the text that names it in messages, written as
// the equivalent shell command with every path single-quoted.
//
// No shell is involved: no text of a path, name or option is ever parsed as
// a command.
struct MartyCommand {
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory;
    std::string display;
};

// Runs the command and waits for it, its standard output and standard error
// read through one pipe. True when it ended normally with status 0.
// Otherwise std::runtime_error "Command failed:\n" + display + "\n", then
// "Output:\n" and the whole output when it printed anything. A program that
// cannot be started (not found, not executable, a working directory that
// cannot be entered) fails the same way, the reason as its output. Runs
// with the caller's environment; no time limit.
bool executeCommand(const MartyCommand& command);

// Runs a locating command with its standard error discarded: its output
// without white space at both ends when it ended normally with status 0,
// else an empty text. Never throws for the command's own failure.
std::string captureCommandOutput(const MartyCommand& command);

// While an object lives, every command its thread runs inherits the
// descriptor, at the same number. A lock held through the descriptor then
// lasts while any program started under it lives, even when this process
// dies first: nobody else builds over the work of a build's orphans.
// Objects of one thread end in the reverse order of their construction.
class InheritedByCommands {
public:
    explicit InheritedByCommands(int descriptor);
    ~InheritedByCommands();
    InheritedByCommands(const InheritedByCommands&) = delete;
    InheritedByCommands& operator=(const InheritedByCommands&) = delete;

private:
    int descriptor;
};

// The descriptors the commands of the calling thread inherit now, in the
// order they were handed over: what a thread working for it hands over in
// turn.
std::vector<int> descriptorsInheritedByCommands();
