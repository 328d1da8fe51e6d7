#include "tool_runner.h"

#include <cstdlib>
#include <filesystem>

#include "qeltest.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace qeltool {

std::string quote(const std::string& s) { return "\"" + s + "\""; }

Run qelkit(const std::string& dir, const std::string& args, const std::string& stdinPath) {
    namespace fs = std::filesystem;
#ifdef _WIN32
    const std::string tool = (fs::current_path() / "qelkit.exe").string();
#else
    const std::string tool = (fs::current_path() / "qelkit").string();
#endif
    const std::string out = (fs::path(dir) / ".run.out").string();
    const std::string err = (fs::path(dir) / ".run.err").string();
#ifdef _WIN32
    const char* cd = "cd /d ";  // the directory may be on another drive
#else
    const char* cd = "cd ";
#endif
    std::string cmd = cd + quote(dir) + " && " + quote(tool) + " " + args + " >" + quote(out) +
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
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
    r.out = qeltest::readFile(out);
    r.err = qeltest::readFile(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

}  // namespace qeltool
