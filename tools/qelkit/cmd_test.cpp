// test: checks compressed, DCF and signed files as gzip -t does, writing
// nothing. DCF and signed files carry no magic number, so the secret given
// tells them apart; a compressed file is known by its own.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

#include "cli.h"

namespace qelkit_cli {

// Registers the subcommand with its options and hands CLI11 a callback that does the work while
// the arguments are parsed. For each name the callback opens an Input, picks a reader by the
// leading bytes or by the option given, and passes it a sink that drops the data. A reader answers
// with a problem text, empty when the file passed; the text is raised as a Failure, so bad
// contents and I/O errors share one handler. The highest status ends in common.status, which main
// returns.
void addTestCommand(CLI::App& app, Common& common) {
    auto* cmd = app.add_subcommand("test", "Check compressed, DCF or signed files completely, writing nothing");
    cmd->footer("\nA file that begins with the compressed file's magic is checked block by block; any other "
                "file is a DCF file when a password option is given (every byte and the stored digest), "
                "or a signed file when --key-file is.");
    // The callback runs after this function has returned, so the option values live in shared
    // pointers that the lambda copies; common is held by reference and must outlive the parse.
    auto files = std::make_shared<std::vector<std::string>>();
    auto pw = std::make_shared<PasswordSource>();
    auto keyFile = std::make_shared<std::string>();
    cmd->add_option("FILE", *files, "Files to check (- for standard input)")->required();
    addPasswordOptions(cmd, *pw);
    auto* key = cmd->add_option("--key-file", *keyFile, "File holding the key of signed files");
    // CLI11 throws when an excluded name is not registered yet, so addPasswordOptions has to run
    // first.
    key->excludes("--password-file")->excludes("--password-fd");
    cmd->callback([=, &common] {
        std::optional<Secret> secret;
        int worst = kOk;
        const Sink none = [](const void*, size_t) {};
        for (const auto& f : *files) {
            try {
                Input in(f);
                refusePasswordFromData(*pw, &in);
                std::string problem;
                if (looksCompressed(in)) {
                    problem = readCompressed(common, in, none);
                } else if (pw->given() || !keyFile->empty()) {
                    // Asked once, when a file first needs it.
                    if (!secret) secret.emplace(pw->given() ? readPassword(*pw, false, &in) : readKeyFile(*keyFile, &in));
                    problem = pw->given() ? readDcf(common, in, *secret, none) : readSigned(common, in, *secret, none);
                } else {
                    fail(kUsage, in.name() + ": not a compressed file; give a password option for a DCF file "
                                             "or --key-file for a signed file");
                }
                if (!problem.empty()) fail(kCheckFailed, problem);
                std::printf("%s: OK\n", in.name().c_str());
            } catch (const Failure& e) {
                // A usage error ends the run, as it would hit the other files too; other failures
                // are reported and the next file is checked.
                if (e.status == kUsage) throw;
                warn(e.message);
                worst = std::max(worst, e.status);
            }
        }
        common.status = worst;
    });
}

}  // namespace qelkit_cli
