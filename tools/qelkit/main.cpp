// qelkit: the library's file formats and digests from a shell.
#include <CLI/CLI.hpp>
#include <qelkit/qelkit.h>

#include <cstring>

#include "cli.h"

#ifndef QELKIT_TOOL_VERSION
// Builds the command line from the add functions, looks at the command word before CLI11 does, and
// turns the outcome into an exit status. A command such as test runs inside app.parse as a
// callback, so its Failure reaches the handlers in main beside CLI11's own exceptions. A command
// that finishes leaves its status in common, and main returns it once standard output has been
// flushed without error.
#define QELKIT_TOOL_VERSION "1.0.0"
#endif

using namespace qelkit_cli;

namespace {

bool isCommand(const CLI::App& app, const char* word) {
    // The filter makes CLI11 list the registered subcommands; without one it returns those already
    // parsed, which are none before app.parse.
    for (const auto* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_name() == word) return true;
    return false;
}

std::string commandList(const CLI::App& app) {
    std::string list;
    for (const auto* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        list += (list.empty() ? "" : ", ") + sub->get_name();
    return list;
}

// The first word that is not an option names the command; the tool-wide
// options take no values, so nothing else can stand before it.
const char* commandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return i + 1 < argc ? argv[i + 1] : nullptr;
        // A lone "-" counts as a word. For "-q test a.bin" the result is "test"; for "--help"
        // alone it is null and main goes straight on to parsing.
        if (argv[i][0] != '-' || argv[i][1] == '\0') return argv[i];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    binaryStdio();
    installInterruptHandlers();
    Common common;
    CLI::App app{"qelkit: encrypted (DCF) and signed files, digests and codecs of the qelkit_c library"};
    app.name("qelkit");
    app.set_version_flag("--version", std::string("qelkit ") + QELKIT_TOOL_VERSION);
    app.add_flag("-q,--no-progress,--quiet", common.quiet, "No progress display");
    app.require_subcommand(1);
    app.fallthrough();
    addDcfCommands(app, common);
    addSignCommands(app, common);
    addDigestCommands(app, common);
    addCrcCommand(app, common);
    addCompressCommands(app, common);
    addTestCommand(app, common);
    if (const char* word = commandWord(argc, argv)) {
        if (!isCommand(app, word)) {
            warn(std::string("unknown command '") + word + "'; the commands are: " + commandList(app) +
                 " (qelkit --help tells more)");
            return kUsage;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // The help and version exceptions derive from ParseError, so their handlers must stand
        // before its handler.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        warn(std::string(e.what()) + " (try --help)");
        return kUsage;
    } catch (const Failure& f) {
        if (!f.message.empty()) warn(f.message);
        return f.status;
    }
    // A full disk may show only when the buffer is flushed, so this check comes last and overrides
    // the command's own status.
    std::fflush(stdout);
    if (std::ferror(stdout)) {
        warn("standard output: write error");
        return kIo;
    }
    return common.status;
}
