// Runs the qelkit tool as a user would, through the system's command shell,
// and collects its exit status and output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qeltool {

struct Run {
    int status = -1;
    std::string out, err;
};

// Runs "qelkit ARGS" (the tool beside the test program) in dir, with standard
// input from the file stdinPath when given. args is shell text: quote names.
Run qelkit(const std::string& dir, const std::string& args, const std::string& stdinPath = "");

// Runs "qelkit ARGS" with standard input from a pipe fed with the file
// pipeFrom (not seekable, unlike a redirected file).
Run qelkitPiped(const std::string& dir, const std::string& pipeFrom, const std::string& args);

// The tool's path.
std::string toolPath();

// The names in a directory, sorted: what a run must leave as it found.
std::vector<std::string> entriesOf(const std::filesystem::path& dir);

// A name quoted for the shell that runs the tool.
std::string quote(const std::string& s);

}  // namespace qeltool
