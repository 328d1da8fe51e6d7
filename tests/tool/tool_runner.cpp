/*
 * Builds one shell command line per run, hands it to std::system, and brings the tool's output
 * back through two temporary files in the run directory. Both public run functions go through the
 * same helper and differ only in how standard input is fed: redirected from a file, or piped from
 * another program.
 */
#include "tool_runner.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "qeltest.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace qeltool {

// Adds the quotes only; a double quote, dollar sign or backquote inside s keeps its meaning to a
// POSIX shell.
std::string quote(const std::string& s) { return "\"" + s + "\""; }

std::vector<std::string> entriesOf(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration order is unspecified, so sorting lets two snapshots be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

std::string toolPath() {
    namespace fs = std::filesystem;
#ifdef _WIN32
    return (fs::current_path() / "qelkit.exe").string();
#else
    // Taken from the current directory at the time of the call, and absolute, so it still holds
    // after the command's cd.
    return (fs::current_path() / "qelkit").string();
#endif
}

namespace {

Run run(const std::string& dir, const std::string& args, const std::string& stdinPath, const std::string& pipeFrom) {
    namespace fs = std::filesystem;
    const std::string tool = toolPath();
    const std::string out = (fs::path(dir) / ".run.out").string();
    const std::string err = (fs::path(dir) / ".run.err").string();
#ifdef _WIN32
    const char* cd = "cd /d ";  // the directory may be on another drive
#else
    const char* cd = "cd ";
#endif
#ifdef _WIN32
    const char* cat = "type ";
#else
    const char* cat = "cat ";
#endif
    std::string feed = pipeFrom.empty() ? "" : cat + quote(pipeFrom) + " | ";
    // The redirections bind to the tool, the last command of the pipeline, so its status is the
    // one reported.
    std::string cmd = cd + quote(dir) + " && " + feed + quote(tool) + " " + args + " >" + quote(out) +
                      " 2>" + quote(err);
    if (!stdinPath.empty()) cmd += " <" + quote(stdinPath);
#ifdef _WIN32
    // cmd.exe takes the whole line in one more pair of quotes.
    cmd = "\"" + cmd + "\"";
#endif
    Run r;
    int rc = std::system(cmd.c_str());
#ifdef _WIN32
    r.status = rc;
#else
    // -1 marks a shell that did not exit normally.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
    r.out = qeltest::readFile(out);
    r.err = qeltest::readFile(err);
    // Removed so that a later entriesOf on dir does not list them.
    fs::remove(out);
    fs::remove(err);
    return r;
}

}  // namespace

Run qelkit(const std::string& dir, const std::string& args, const std::string& stdinPath) {
    return run(dir, args, stdinPath, "");
}

Run qelkitPiped(const std::string& dir, const std::string& pipeFrom, const std::string& args) {
    return run(dir, args, "", pipeFrom);
}

}  // namespace qeltool
