// encrypt, decrypt, check and info: DCF version 1 files, driven through the
// library's record functions in large pieces so that progress can be shown.
#include <CLI/CLI.hpp>
#include <qelkit/qelkit.h>

#include <memory>

#include "cli.h"

namespace qelkit_cli {
namespace {

constexpr uint32_t kDcfHeader = 72;
// Encryption copies each piece into the record's 64 KiB work area; pieces of
// that size are still in the cache when it does.
constexpr size_t kEncryptPiece = 1u << 16;

struct DcfCloser {
    void operator()(QEL_DCF* p) const { qelFreeDCF(&p); }
};
using DcfRecord = std::unique_ptr<QEL_DCF, DcfCloser>;

DcfRecord openDcf(const std::string& path, uint32_t openFlags, const Secret& password) {
    QEL_DCF* rec = qelAllocDCF01(path.c_str(), openFlags, password.data(), password.size());
    if (rec == nullptr) fail(kIo, ioCause(path));
    return DcfRecord(rec);
}

// The stored plain length, when the file is a DCF file whose length agrees.
void expectDcf(const std::string& path, uint64_t& stored) {
    QEL_RESULT r = qelDCFFileSizeExpect(path.c_str(), &stored);
    if (r == eqelFileNotFound) fail(kIo, path + ": No such file or directory");
    if (r == eqelFormatError) fail(kCheckFailed, path + ": not a DCF file, or truncated (its length disagrees with its header)");
    if (r != eqelSucceeded) fail(kIo, path + ": cannot be read");
}

// Reads all data of a DCF file through the record, handing each decrypted
// piece to sink, and returns the check's result.
template <class Sink>
QEL_RESULT readAll(const Common& common, QEL_DCF* rec, const std::string& path, uint64_t total,
                   Sink sink) {
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
    Progress progress(common, path, static_cast<int64_t>(total));
    for (;;) {
        uint32_t got = 0;
        QEL_RESULT r = qelDCF01Read(rec, buf.get(), static_cast<uint32_t>(kPiece), &got);
        if (r != eqelSucceeded && r != eqelEndOfStream) fail(kIo, path + ": read error");
        sink(buf.get(), got);
        progress.add(got);
        if (r == eqelEndOfStream) break;
    }
    progress.done();
    wipe(buf.get(), kPiece);
    return qelDCF01ReadFinal(rec);
}

void addPasswordOptions(CLI::App* cmd, PasswordSource& source) {
    auto* file = cmd->add_option("--password-file", source.file, "Read the password from the first line of this file");
    auto* fd = cmd->add_option("--password-fd", source.fd, "Read the password from this open descriptor");
    file->excludes(fd);
}

}  // namespace

void addDcfCommands(CLI::App& app, Common& common) {
    {
        auto* cmd = app.add_subcommand("encrypt", "Encrypt a file into a DCF (version 1) file");
        auto src = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        auto pw = std::make_shared<PasswordSource>();
        cmd->add_option("SRC", *src, "The plain file (- for standard input)")->required();
        cmd->add_option("DST", *dst, "The DCF file to write")->required();
        addPasswordOptions(cmd, *pw);
        cmd->callback([=, &common] {
            Input in(*src);
            Secret password = readPassword(*pw, true);
            Output out(*dst, Output::kLibrary);
            {
                DcfRecord rec = openDcf(out.temporaryPath(), eqelFile64Write, password);
                std::unique_ptr<uint8_t[]> buf(new uint8_t[kEncryptPiece]);
                Progress progress(common, *src, in.size());
                for (size_t n; (n = in.read(buf.get(), kEncryptPiece)) != 0;) {
                    uint32_t written = 0;
                    if (qelDCF01Write(rec.get(), buf.get(), static_cast<uint32_t>(n), &written) != eqelSucceeded)
                        fail(kIo, *dst + ": write error");
                    progress.add(n);
                }
                progress.done();
                wipe(buf.get(), kEncryptPiece);
                if (qelDCF01WriteFinal(rec.get()) != eqelSucceeded) fail(kIo, *dst + ": write error");
            }
            out.commit();
        });
    }
    {
        auto* cmd = app.add_subcommand("decrypt", "Decrypt a DCF (version 1) file; DST is written only when the check passes");
        auto src = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        auto pw = std::make_shared<PasswordSource>();
        cmd->add_option("SRC", *src, "The DCF file")->required();
        cmd->add_option("DST", *dst, "The plain file to write")->required();
        addPasswordOptions(cmd, *pw);
        cmd->callback([=, &common] {
            uint64_t stored = 0;
            expectDcf(*src, stored);
            Secret password = readPassword(*pw, false);
            DcfRecord rec = openDcf(*src, eqelFile64Read, password);
            Output out(*dst);
            QEL_RESULT r = readAll(common, rec.get(), *src, stored,
                                   [&](const void* p, uint32_t n) { out.write(p, n); });
            if (r == eqelDigestMismatch)
                fail(kCheckFailed, *src + ": wrong password or damaged file; " + *dst + " left as it was");
            if (r != eqelSucceeded) fail(kIo, *src + ": cannot be read");
            out.commit();
        });
    }
    {
        auto* cmd = app.add_subcommand("check", "Tell whether a password opens a DCF file (writes nothing)");
        auto file = std::make_shared<std::string>();
        auto pw = std::make_shared<PasswordSource>();
        cmd->add_option("FILE", *file, "The DCF file")->required();
        addPasswordOptions(cmd, *pw);
        cmd->callback([=, &common] {
            uint64_t stored = 0;
            expectDcf(*file, stored);
            Secret password = readPassword(*pw, false);
            DcfRecord rec = openDcf(*file, eqelFile64Read, password);
            QEL_RESULT r = readAll(common, rec.get(), *file, stored, [](const void*, uint32_t) {});
            if (r == eqelDigestMismatch) fail(kCheckFailed, *file + ": wrong password or damaged file");
            if (r != eqelSucceeded) fail(kIo, *file + ": cannot be read");
            std::printf("%s: password correct, data intact\n", file->c_str());
        });
    }
    {
        auto* cmd = app.add_subcommand("info", "Show the stored length of a DCF file and whether the file length agrees");
        auto file = std::make_shared<std::string>();
        cmd->add_option("FILE", *file, "The DCF file")->required();
        cmd->callback([=, &common] {
            uint64_t stored = 0;
            QEL_RESULT r = qelDCFFileSizeExpect(file->c_str(), &stored);
            if (r == eqelFileNotFound) fail(kIo, *file + ": No such file or directory");
            uint32_t hi = 0, lo = 0;
            qelFileSize64(file->c_str(), &hi, &lo);
            uint64_t length = (static_cast<uint64_t>(hi) << 32) | lo;
            if (r != eqelSucceeded && r != eqelFormatError) fail(kIo, *file + ": cannot be read");
            if (length < kDcfHeader) {
                std::printf("%s: %llu bytes, shorter than the 72-byte DCF header\n", file->c_str(),
                            static_cast<unsigned long long>(length));
                common.status = kCheckFailed;
                return;
            }
            std::printf("%s: DCF version 1, stored plain length %llu bytes, file length %llu bytes: %s\n",
                        file->c_str(), static_cast<unsigned long long>(stored),
                        static_cast<unsigned long long>(length),
                        r == eqelSucceeded ? "agrees" : "DISAGREES (damaged or truncated)");
            if (r != eqelSucceeded) common.status = kCheckFailed;
        });
    }
}

}  // namespace qelkit_cli
