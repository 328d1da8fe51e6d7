// sign, verify and extract: files with signature (a keyed SHA-1 over the
// data behind a 40-byte header). The container is streamed here over the
// library's SHA-1 so that it can come from a pipe and go to standard output;
// the bytes are those of the library's signed-file functions.
#include <CLI/CLI.hpp>
#include <qelkit/qelkit.h>

#include <cstring>
#include <memory>

#include "cli.h"
#include "qelByteOrder.h"

namespace qelkit_cli {
namespace {

// Byte-order flag, user value, end offset, SHA-1(key, data, key), zero.
constexpr uint32_t kSignedHeader = 40;
// The end offset counts from the start of the file, header included. The digest fills bytes 16 to
// 35, and the four bytes behind it stay zero.
constexpr uint32_t kEndAt = 8, kDigestAt = 16, kDigestBytes = 20;

// Hashes key, data, key: the constructor loads the key, load takes the data in pieces, and final
// loads the key again and finishes, so it is called once and last. The Secret is held by reference
// and must outlive the object.
struct KeyedDigest {
    QEL_SHA1* ctx = qelAllocSHA1();
    const Secret& key;
    explicit KeyedDigest(const Secret& k) : key(k) {
        if (ctx == nullptr) fail(kIo, "out of memory");
        load(key.data(), key.size());
    }
    ~KeyedDigest() {
        // The hash state comes from the key, so it is wiped while ctx still points to it, before
        // the library frees it.
        wipe(ctx, sizeof *ctx);
        qelFreeSHA1(&ctx);
    }
    void load(const void* p, size_t n) { qelSHA1Load(ctx, p, static_cast<uint32_t>(n)); }
    void final(uint8_t* out) {
        load(key.data(), key.size());
        qelSHA1FinalDigest(ctx, out, kDigestBytes);
    }
};

// Collects all differing bits and looks at them only at the end, so the loop runs its full length
// wherever the first difference is.
bool equalConstantTime(const uint8_t* a, const uint8_t* b, size_t n) {
    uint8_t d = 0;
    for (size_t i = 0; i < n; ++i) d |= static_cast<uint8_t>(a[i] ^ b[i]);
    return d == 0;
}

// sign writes 1 in the first byte for little-endian words; a zero there is read as big-endian.
uint64_t endOffset(const uint8_t* header) {
    return header[0] != 0 ? qelkit::load64le(header + kEndAt) : qelkit::load64be(header + kEndAt);
}

// A key file, refused when empty (no key, no signature).
Secret readKey(const std::string& path, const Input* data) {
    Secret key = readKeyFile(path, data);
    if (key.size() == 0) fail(kUsage, path + ": the key is empty");
    return key;
}

}  // namespace

// Returns an empty string when the signature matches, else the message to show. The sink receives
// data before the digest is known, so what it was given counts only after an empty return.
std::string readSigned(const Common& common, Input& in, const Secret& key, const Sink& sink) {
    uint8_t header[kSignedHeader];
    if (in.readFully(header, kSignedHeader) != kSignedHeader)
        return in.name() + ": not a signed file (shorter than its 40-byte header)";
    const uint64_t end = endOffset(header);
    // Must come before the subtractions below, which would wrap round on an end under 40. An end
    // of exactly 40 is valid and means no data.
    if (end < kSignedHeader) return in.name() + ": damaged (its header points before the data)";
    // A negative size is taken as not known in advance; the loop below then finds the shortage
    // when a read gives nothing.
    if (in.size() >= 0 && static_cast<uint64_t>(in.size()) < end)
        return in.name() + ": damaged or truncated (the data ends before its header says)";
    KeyedDigest digest(key);
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
    Progress progress(common, in.name(), static_cast<int64_t>(end - kSignedHeader));
    for (uint64_t left = end - kSignedHeader; left > 0;) {
        // Never asks for more than left, so bytes behind the end offset reach neither the digest
        // nor the sink.
        size_t n = in.read(buf.get(), left < kPiece ? static_cast<size_t>(left) : kPiece);
        if (n == 0) return in.name() + ": damaged or truncated (the data ends before its header says)";
        digest.load(buf.get(), n);
        sink(buf.get(), n);
        progress.add(n);
        left -= n;
    }
    progress.done();
    // Bytes after the end offset are not data; a pipe is read to its end
    // anyway, so that the writer does not fail.
    if (!in.rereadable())
        while (in.read(buf.get(), kPiece) != 0) {
        }
    uint8_t actual[kDigestBytes];
    digest.final(actual);
    if (!equalConstantTime(actual, header + kDigestAt, kDigestBytes))
        return in.name() + ": signature does not match (wrong key, or the file was changed)";
    return "";
}

void addSignCommands(CLI::App& app, Common& common) {
    {
        auto* cmd = app.add_subcommand("sign", "Write SRC as a file with signature DST, keyed with the key file");
        cmd->footer("\nTo standard output (DST -), a device or a fifo, SRC must be a regular file: the header "
                    "comes first and holds the signature of all the data.");
        auto src = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        auto keyFile = std::make_shared<std::string>();
        auto opts = std::make_shared<OutputOptions>();
        cmd->add_option("SRC", *src, "The data (- for standard input)")->required();
        cmd->add_option("DST", *dst, "The signed file to write (- for standard output)")->required();
        cmd->add_option("--key-file", *keyFile, "File holding the key")->required();
        addOutputOptions(cmd, *opts);
        cmd->callback([=, &common] {
            Input in(*src);
            checkDestination(*dst, *opts);
            Secret key = readKey(*keyFile, &in);
            Output out(*dst, *opts, &in);
            // The header of a direct output has to be final when it is written, so the signature
            // must be known first, which takes two passes over the source.
            if (out.direct() && !in.rereadable())
                fail(kUsage, "signing to " + out.name() + " needs a regular file as SRC (the header comes first "
                             "and holds the signature of all the data); " + in.name() + " is not one");
            std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
            // Little-endian header words, whatever the host.
            uint8_t header[kSignedHeader] = {1};
            uint64_t total = 0;
            // The first pass, for the header only: 5 bytes of data give an end offset of 45. The
            // rewind then puts the source back for the pass that writes.
            if (out.direct()) {
                KeyedDigest first(key);
                for (size_t n; (n = in.read(buf.get(), kPiece)) != 0;) {
                    first.load(buf.get(), n);
                    total += n;
                }
                first.final(header + kDigestAt);
                qelkit::store64le(header + kEndAt, kSignedHeader + total);
                in.rewind();
            }
            // For direct output this is the finished header. Otherwise only its first byte is set,
            // and it holds the place until writeAt puts the real one over it.
            out.write(header, kSignedHeader);
            // The data is hashed again while it is written, so that check describes the bytes that
            // were handed to the output.
            KeyedDigest digest(key);
            uint64_t written = 0;
            Progress progress(common, in.name(), in.size());
            for (size_t n; (n = in.read(buf.get(), kPiece)) != 0;) {
                digest.load(buf.get(), n);
                out.write(buf.get(), n);
                written += n;
                progress.add(n);
            }
            progress.done();
            uint8_t check[kSignedHeader] = {1};
            digest.final(check + kDigestAt);
            qelkit::store64le(check + kEndAt, kSignedHeader + written);
            if (out.direct()) {
                // Compares length and digest of the two passes. The data has been written by now,
                // so the failure can only be reported.
                if (std::memcmp(check, header, kSignedHeader) != 0)
                    fail(kIo, in.name() + ": changed while it was read; the output does not verify");
            } else {
                out.writeAt(0, check, kSignedHeader);
            }
            // Comes last, so it is reached only when no step before it has failed.
            out.commit();
        });
    }
    {
        auto* cmd = app.add_subcommand("verify", "Check a file with signature against the key file");
        auto file = std::make_shared<std::string>();
        auto keyFile = std::make_shared<std::string>();
        cmd->add_option("FILE", *file, "The signed file (- for standard input)")->required();
        cmd->add_option("--key-file", *keyFile, "File holding the key")->required();
        cmd->callback([=, &common] {
            Input in(*file);
            Secret key = readKey(*keyFile, &in);
            // Checking needs no copy of the data, so the sink drops it.
            std::string problem = readSigned(common, in, key, [](const void*, size_t) {});
            if (!problem.empty()) fail(kCheckFailed, problem);
            std::printf("%s: OK\n", in.name().c_str());
        });
    }
    {
        auto* cmd = app.add_subcommand("extract", "Write the data of a file with signature to DST, only if it checks");
        cmd->footer("\nTo standard output (DST -), a device or a fifo, a regular FILE is checked in a first pass "
                    "and written in a second; from a pipe the data is written as it comes and the command fails "
                    "with status 1 at the end if it does not check.");
        auto file = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        auto keyFile = std::make_shared<std::string>();
        auto opts = std::make_shared<OutputOptions>();
        cmd->add_option("FILE", *file, "The signed file (- for standard input)")->required();
        cmd->add_option("DST", *dst, "Where the data goes (- for standard output)")->required();
        cmd->add_option("--key-file", *keyFile, "File holding the key")->required();
        addOutputOptions(cmd, *opts);
        cmd->callback([=, &common] {
            Input in(*file);
            checkDestination(*dst, *opts);
            Secret key = readKey(*keyFile, &in);
            Output out(*dst, *opts, &in);
            // Each call of readSigned reads the header afresh and starts a new KeyedDigest, so it
            // can serve for more than one pass, provided the input stands at its start.
            // checkedCopy supplies the sink.
            checkedCopy(in, out, [&](const Sink& sink) { return readSigned(common, in, key, sink); });
        });
    }
}

}  // namespace qelkit_cli
