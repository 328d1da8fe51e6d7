// sign, verify and extract: files with signature (a keyed SHA-1 over the
// data behind a 40-byte header).
#include <CLI/CLI.hpp>
#include <qelkit/qelkit.h>

#include <filesystem>
#include <memory>

#include "cli.h"

namespace qelkit_cli {
namespace {

constexpr uint32_t kSignedHeader = 40;

struct SignedCloser {
    void operator()(QEL_FILE_WITH_SIGNATURE* p) const { qelCloseFileWithSignature(&p); }
};
using SignedFile = std::unique_ptr<QEL_FILE_WITH_SIGNATURE, SignedCloser>;

// Reads the data of a signed file to its end, hands it to sink, and checks.
template <class Sink>
void readChecked(const Common& common, const std::string& path, const Secret& key, Sink sink) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) fail(kIo, path + ": No such file or directory");
    auto size = std::filesystem::file_size(path, ec);
    if (ec) fail(kIo, path + ": cannot be read");
    if (size < kSignedHeader) fail(kCheckFailed, path + ": not a signed file (shorter than its 40-byte header)");
    SignedFile file(qelOpenFileWithSignature(0, path.c_str(), "rb", key.data(), key.size(), 0));
    if (!file) fail(kIo, path + ": cannot be opened");
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
    Progress progress(common, path, static_cast<int64_t>(size - kSignedHeader));
    for (;;) {
        uint32_t got = 0;
        QEL_RESULT r = qelFileWithSignatureRead(file.get(), buf.get(), static_cast<uint32_t>(kPiece), &got);
        if (r != eqelSucceeded && r != eqelEndOfStream) {
            if (r == eqelBeyondEnd) fail(kCheckFailed, path + ": damaged (its header points before the data)");
            fail(kCheckFailed, path + ": damaged or truncated (the data ends before its header says)");
        }
        sink(buf.get(), got);
        progress.add(got);
        if (r == eqelEndOfStream) break;
        if (got == 0) fail(kCheckFailed, path + ": damaged or truncated (the data ends before its header says)");
    }
    progress.done();
    QEL_RESULT r = qelFileWithSignatureCheckCheat(file.get());
    if (r == eqelDigestMismatch) fail(kCheckFailed, path + ": signature does not match (wrong key, or the file was changed)");
    if (r != eqelSucceeded) fail(kCheckFailed, path + ": damaged or truncated");
}

}  // namespace

void addSignCommands(CLI::App& app, Common& common) {
    {
        auto* cmd = app.add_subcommand("sign", "Write SRC as a file with signature DST, keyed with the key file");
        auto src = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        auto keyFile = std::make_shared<std::string>();
        cmd->add_option("SRC", *src, "The data (- for standard input)")->required();
        cmd->add_option("DST", *dst, "The signed file to write")->required();
        cmd->add_option("--key-file", *keyFile, "File holding the key")->required();
        cmd->callback([=, &common] {
            Secret key = readKeyFile(*keyFile);
            if (key.size() == 0) fail(kUsage, *keyFile + ": the key is empty");
            Input in(*src);
            Output out(*dst, Output::kLibrary);
            uint64_t total = 0;
            {
                // Little-endian header words, whatever the host.
                SignedFile file(qelOpenFileWithSignature(eqelStreamLittleEndian, out.temporaryPath().c_str(), "wb",
                                                         key.data(), key.size(), 0));
                if (!file) fail(kIo, ioCause(*dst));
                std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
                Progress progress(common, *src, in.size());
                for (size_t n; (n = in.read(buf.get(), kPiece)) != 0;) {
                    if (qelFileWithSignatureWrite(file.get(), buf.get(), static_cast<uint32_t>(n)) != eqelSucceeded)
                        fail(kIo, *dst + ": write error");
                    total += n;
                    progress.add(n);
                }
                progress.done();
            }
            // Closing writes the header but reports no error: the length shows it.
            std::error_code ec;
            if (std::filesystem::file_size(out.temporaryPath(), ec) != total + kSignedHeader || ec)
                fail(kIo, *dst + ": write error");
            out.commit();
        });
    }
    {
        auto* cmd = app.add_subcommand("verify", "Check a file with signature against the key file");
        auto file = std::make_shared<std::string>();
        auto keyFile = std::make_shared<std::string>();
        cmd->add_option("FILE", *file, "The signed file")->required();
        cmd->add_option("--key-file", *keyFile, "File holding the key")->required();
        cmd->callback([=, &common] {
            Secret key = readKeyFile(*keyFile);
            if (key.size() == 0) fail(kUsage, *keyFile + ": the key is empty");
            readChecked(common, *file, key, [](const void*, uint32_t) {});
            std::printf("%s: OK\n", file->c_str());
        });
    }
    {
        auto* cmd = app.add_subcommand("extract", "Write the data of a file with signature to DST, only if it checks");
        auto file = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        auto keyFile = std::make_shared<std::string>();
        cmd->add_option("FILE", *file, "The signed file")->required();
        cmd->add_option("DST", *dst, "Where the data goes")->required();
        cmd->add_option("--key-file", *keyFile, "File holding the key")->required();
        cmd->callback([=, &common] {
            Secret key = readKeyFile(*keyFile);
            if (key.size() == 0) fail(kUsage, *keyFile + ": the key is empty");
            Output out(*dst);
            readChecked(common, *file, key, [&](const void* p, uint32_t n) { out.write(p, n); });
            out.commit();
        });
    }
}

}  // namespace qelkit_cli
