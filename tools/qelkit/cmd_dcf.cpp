// encrypt, decrypt, check and info: DCF version 1 files. The container is
// streamed here over the library's SNOW 2.0 and SHA-512, so that it can come
// from a pipe and go to standard output; the bytes are those of the library's
// own DCF functions.
#include <CLI/CLI.hpp>
#include <qelkit/qelkit.h>

#include <cstring>
#include <memory>

#include "cli.h"
#include "qelByteOrder.h"

namespace qelkit_cli {
namespace {

// The header: the SHA-512 of the plain data, then its length.
constexpr uint32_t kDcfHeader = QELKIT_DCF_HEADER_BYTES;
// SHA-512 gives 512 bits, or 64 bytes. This is also the offset of the 8-byte length in the header,
// which makes 72 bytes together.
constexpr uint32_t kDigestBytes = 64;

// Shown in encrypt's help and passed to readPassword as its note.
const char kWeakness[] =
    "Note: DCF version 1 has no salt (every file under one password shares one keystream) and "
    "keeps the plain data's SHA-512 in clear; see docs/formats.md.";

// The cipher state for one pass over the data. The same apply serves encrypting and decrypting,
// since a stream cipher combines the data with the same keystream both ways. Each call moves the
// state on, so pieces must be applied once and in file order, and a second pass needs a new
// object.
struct Keystream {
    QEL_SNOW2* snow;
    explicit Keystream(const Secret& password) : snow(qelAllocSNOW2NoLimitKeyLength(password.data(), password.size())) {
        if (snow == nullptr) fail(kIo, "out of memory");
    }
    ~Keystream() {
        // The state derives from the password, so it is wiped while the memory is still owned;
        // after the free it could no longer be touched.
        wipe(snow, sizeof *snow);
        qelFreeSNOW2(&snow);
    }
    void apply(void* p, size_t n) { qelSNOW2EncryptNoDestDOE(snow, p, static_cast<uint32_t>(n)); }
};

// One running digest. The library takes a 32-bit length, so callers feed it pieces of at most
// kPiece bytes. The pointer is initialised before the constructor's body runs, which is why the
// body can test it.
struct Sha512 {
    QEL_SHA512* ctx = qelAllocSHA512();
    Sha512() {
        if (ctx == nullptr) fail(kIo, "out of memory");
    }
    ~Sha512() { qelFreeSHA512(&ctx); }
    void load(const void* p, size_t n) { qelSHA512Load(ctx, p, static_cast<uint32_t>(n)); }
    void final(uint8_t* out) { qelSHA512FinalDigest(ctx, out, kDigestBytes); }
};

// A buffer of one piece that is wiped when it goes: it held plain data.
struct Piece {
    std::unique_ptr<uint8_t[]> p{new uint8_t[kPiece]};
    // The destructor's body runs before the member is destroyed, so the buffer still exists while
    // it is wiped.
    ~Piece() { wipe(p.get(), kPiece); }
    uint8_t* get() { return p.get(); }
};

// The header of a DCF input, looked at before any password is asked for:
// a file too short, or whose length disagrees, fails at once.
uint64_t expectDcf(Input& in) {
    // Peeked and not read, so that readDcf still finds the header at the start of the input.
    std::string head = in.peek(kDcfHeader);
    if (head.size() < kDcfHeader)
        fail(kCheckFailed, in.name() + ": not a DCF file (shorter than its 72-byte header)");
    uint64_t length = qelkit::load64le(reinterpret_cast<const uint8_t*>(head.data()) + kDigestBytes);
    // A pipe has no size and skips this test; readDcf finds the disagreement while reading. A
    // header that says 1000 plain bytes needs a file of exactly 1072.
    if (in.size() >= 0 && static_cast<uint64_t>(in.size()) != kDcfHeader + length)
        fail(kCheckFailed, in.name() + ": not a DCF file, or truncated (its length disagrees with its header)");
    return length;
}

}  // namespace

// Decrypts piece by piece and hands each one to the sink before the digest can be compared, so the
// caller must hold the data as provisional until the result is empty. Damage comes back as a
// message; an I/O error is thrown by Input.
std::string readDcf(const Common& common, Input& in, const Secret& password, const Sink& sink) {
    uint8_t header[kDcfHeader];
    if (in.readFully(header, kDcfHeader) != kDcfHeader)
        return in.name() + ": not a DCF file (shorter than its 72-byte header)";
    const uint64_t length = qelkit::load64le(header + kDigestBytes);
    Keystream keystream(password);
    Sha512 digest;
    Piece buf;
    Progress progress(common, in.name(), static_cast<int64_t>(length));
    for (uint64_t left = length; left > 0;) {
        // Never asks beyond the stated length, so that trailing bytes are not decrypted as data.
        // With a length of 300000 the first request is 262144 bytes and, if that is filled, the
        // next is 37856.
        size_t want = left < kPiece ? static_cast<size_t>(left) : kPiece;
        size_t n = in.read(buf.get(), want);
        if (n == 0) return in.name() + ": truncated (the data ends before its header says)";
        // Decrypts in place, and must come first: the stored digest is that of the plain data, and
        // the sink expects plain data too.
        keystream.apply(buf.get(), n);
        digest.load(buf.get(), n);
        sink(buf.get(), n);
        progress.add(n);
        // Counts what arrived and not what was asked for, since a read may return less than a
        // whole piece.
        left -= n;
    }
    progress.done();
    uint8_t extra;
    if (in.read(&extra, 1) != 0) return in.name() + ": damaged (data after the length its header says)";
    uint8_t actual[kDigestBytes];
    digest.final(actual);
    // A wrong password yields different bytes just as damage does, so the two cannot be told apart
    // here.
    if (std::memcmp(actual, header, kDigestBytes) != 0) return in.name() + ": wrong password or damaged file";
    return "";
}

// The flags are bound to the caller's object, which must live until parsing is over. The commands
// here keep it in a shared pointer that their callback holds.
void addOutputOptions(CLI::App* cmd, OutputOptions& options) {
    cmd->add_flag("-f,--force", options.force, "Replace DST if it exists (it keeps its permission bits)");
    cmd->add_flag("--sync", options.sync, "Flush DST and its directory to the device before finishing");
}

void addPasswordOptions(CLI::App* cmd, PasswordSource& source) {
    auto* file = cmd->add_option("--password-file", source.file, "Read the password from the first line of this file");
    auto* fd = cmd->add_option("--password-fd", source.fd, "Read the password from this open descriptor (one line)");
    // Giving both is a parse error. With neither, readPassword asks on the terminal.
    file->excludes(fd);
}

void addDcfCommands(CLI::App& app, Common& common) {
    {
        auto* cmd = app.add_subcommand("encrypt", "Encrypt a file into a DCF (version 1) file");
        cmd->footer(std::string("\n") + kWeakness +
                    "\nTo standard output (DST -), a device or a fifo, SRC must be a regular file: the header "
                    "comes first and holds the digest of all the data.");
        auto src = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        auto pw = std::make_shared<PasswordSource>();
        auto opts = std::make_shared<OutputOptions>();
        cmd->add_option("SRC", *src, "The plain file (- for standard input)")->required();
        cmd->add_option("DST", *dst, "The DCF file to write (- for standard output)")->required();
        addPasswordOptions(cmd, *pw);
        addOutputOptions(cmd, *opts);
        cmd->callback([=, &common] {
            Input in(*src);
            // Comes before the password prompt, so a refused destination costs the user no typing.
            checkDestination(*dst, *opts);
            // Asks for confirmation, because a mistyped password would make a file that the
            // intended one cannot open. The input is passed so that the password is not taken from
            // the data stream.
            Secret password = readPassword(*pw, true, &in, kWeakness);
            Output out(*dst, *opts, &in);
            // A direct output cannot be rewritten, so the digest must be known before the first
            // byte goes out, which takes two passes over the source.
            if (out.direct() && !in.rereadable())
                fail(kUsage, "encrypting to " + out.name() + " needs a regular file as SRC (the header comes "
                             "first and holds the digest of all the data); " + in.name() + " is not one");
            Keystream keystream(password);
            Sha512 digest;
            Piece buf;
            uint8_t header[kDcfHeader] = {};
            uint64_t total = 0;
            if (out.direct()) {
                // Front to back: the digest and length first, from a pass of
                // their own; the second pass must see the same data.
                for (size_t n; (n = in.read(buf.get(), kPiece)) != 0;) {
                    digest.load(buf.get(), n);
                    total += n;
                }
                digest.final(header);
                qelkit::store64le(header + kDigestBytes, total);
                out.write(header, kDcfHeader);
                in.rewind();
            } else {
                // Zeros hold the header's 72 bytes for now; the real header is written over them
                // once the data has been read.
                out.write(header, kDcfHeader);
            }
            // The digest of the pass that is really encrypted. For a regular file it is the one
            // that goes into the header; for a direct output it is compared with the header
            // already sent.
            Sha512 again;
            uint64_t written = 0;
            Progress progress(common, in.name(), in.size());
            for (size_t n; (n = in.read(buf.get(), kPiece)) != 0;) {
                // Must come before apply, which overwrites the buffer with the encrypted bytes.
                again.load(buf.get(), n);
                keystream.apply(buf.get(), n);
                out.write(buf.get(), n);
                written += n;
                progress.add(n);
            }
            progress.done();
            uint8_t check[kDcfHeader] = {};
            again.final(check);
            if (out.direct()) {
                // The header has already gone out, so a source that changed between the passes can
                // only be reported, not repaired.
                if (written != total || std::memcmp(check, header, kDigestBytes) != 0)
                    fail(kIo, in.name() + ": changed while it was read; the output does not decrypt");
            } else {
                // The length is the count of bytes read, which also works for a pipe, whose size
                // is not known in advance.
                qelkit::store64le(check + kDigestBytes, written);
                out.writeAt(0, check, kDcfHeader);
            }
            // Last, after the header is complete: a failure before this leaves a regular
            // destination with what it held.
            out.commit();
        });
    }
    {
        auto* cmd = app.add_subcommand("decrypt", "Decrypt a DCF (version 1) file; DST is written only when the check passes");
        cmd->footer("\nTo standard output (DST -), a device or a fifo, a regular SRC is checked in a first pass "
                    "and written in a second; from a pipe the data is written as it comes and the command fails "
                    "with status 1 at the end if it does not check.");
        auto src = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        auto pw = std::make_shared<PasswordSource>();
        auto opts = std::make_shared<OutputOptions>();
        cmd->add_option("SRC", *src, "The DCF file (- for standard input)")->required();
        cmd->add_option("DST", *dst, "The plain file to write (- for standard output)")->required();
        addPasswordOptions(cmd, *pw);
        addOutputOptions(cmd, *opts);
        cmd->callback([=, &common] {
            Input in(*src);
            // Must precede expectDcf, because the peek there takes bytes from the stream that a
            // password on the same descriptor would come from.
            refusePasswordFromData(*pw, &in);
            expectDcf(in);
            checkDestination(*dst, *opts);
            Secret password = readPassword(*pw, false, &in);
            Output out(*dst, *opts, &in);
            // checkedCopy may call this twice. Each call of readDcf makes its own keystream and
            // digest, so the second pass begins again at the start of both.
            checkedCopy(in, out, [&](const Sink& sink) { return readDcf(common, in, password, sink); });
        });
    }
    {
        auto* cmd = app.add_subcommand("check", "Tell whether a password opens a DCF file (writes nothing)");
        auto file = std::make_shared<std::string>();
        auto pw = std::make_shared<PasswordSource>();
        cmd->add_option("FILE", *file, "The DCF file (- for standard input)")->required();
        addPasswordOptions(cmd, *pw);
        cmd->callback([=, &common] {
            Input in(*file);
            refusePasswordFromData(*pw, &in);
            expectDcf(in);
            Secret password = readPassword(*pw, false, &in);
            // The sink drops the data, but the length and the digest are checked just as in
            // decrypt.
            std::string problem = readDcf(common, in, password, [](const void*, size_t) {});
            if (!problem.empty()) fail(kCheckFailed, problem);
            std::printf("%s: password correct, data intact\n", in.name().c_str());
        });
    }
    {
        // Needs no password: it compares lengths alone and says nothing about the contents.
        auto* cmd = app.add_subcommand("info", "Show the stored length of a DCF file and whether the file length agrees");
        auto file = std::make_shared<std::string>();
        cmd->add_option("FILE", *file, "The DCF file (- for standard input)")->required();
        cmd->callback([=, &common] {
            Input in(*file);
            uint8_t header[kDcfHeader];
            // For now the number of header bytes read, which for a short input is its whole length
            // and is what the message shows.
            uint64_t length = in.readFully(header, kDcfHeader);
            if (length < kDcfHeader) {
                std::printf("%s: %llu bytes, shorter than the 72-byte DCF header\n", in.name().c_str(),
                            static_cast<unsigned long long>(length));
                // Sets the status instead of throwing, because the line printed on standard output
                // is the command's result and not an error message.
                common.status = kCheckFailed;
                return;
            }
            if (in.size() >= 0) {
                // size() counts from where reading began, so it includes the header already read.
                length = static_cast<uint64_t>(in.size());
            } else {
                Piece buf;
                // Without a known size the rest is read and counted, on top of the 72 header bytes
                // already in length.
                for (size_t n; (n = in.read(buf.get(), kPiece)) != 0;) length += n;
            }
            const uint64_t stored = qelkit::load64le(header + kDigestBytes);
            const bool agrees = length == kDcfHeader + stored;
            std::printf("%s: DCF version 1, stored plain length %llu bytes, file length %llu bytes: %s\n",
                        in.name().c_str(), static_cast<unsigned long long>(stored),
                        static_cast<unsigned long long>(length),
                        agrees ? "agrees" : "DISAGREES (damaged or truncated)");
            if (!agrees) common.status = kCheckFailed;
        });
    }
}

}  // namespace qelkit_cli
