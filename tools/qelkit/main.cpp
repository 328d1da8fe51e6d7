// qelkit: the library's file formats and digests from a shell.
#include <CLI/CLI.hpp>
#include <qelkit/qelkit.h>

#include "cli.h"

#ifndef QELKIT_TOOL_VERSION
#define QELKIT_TOOL_VERSION "1.0.0"
#endif

using namespace qelkit_cli;

int main(int argc, char** argv) {
    binaryStdio();
    Common common;
    CLI::App app{"qelkit: encrypted (DCF) and signed files, digests and codecs of the qelkit_c library"};
    app.name("qelkit");
    app.set_version_flag("--version", std::string("qelkit ") + QELKIT_TOOL_VERSION);
    app.add_flag("-q,--quiet", common.quiet, "No progress display");
    app.require_subcommand(1);
    app.fallthrough();
    addDcfCommands(app, common);
    addSignCommands(app, common);
    addDigestCommands(app, common);
    addCompressCommands(app, common);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kUsage;
    } catch (const Failure& f) {
        if (!f.message.empty()) std::fprintf(stderr, "qelkit: %s\n", f.message.c_str());
        return f.status;
    }
    std::fflush(stdout);
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "qelkit: standard output: write error\n");
        return kIo;
    }
    return common.status;
}
