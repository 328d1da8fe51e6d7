// hash, hmac and crc: digests of files in the coreutils *sum format, and the
// verification of such lists.
#include <CLI/CLI.hpp>
#include <qelkit/qelkit.h>

#include <cstring>
#include <memory>

#include "cli.h"

namespace qelkit_cli {
namespace {

// One digest of the library behind a uniform face.
struct Algorithm {
    const char* name;  // as the tool takes it: md5, sha256 ...
    const char* tag;   // as the BSD-style list lines name it: MD5, SHA256 ...
    uint32_t id;       // the library's identifier (HMAC)
    uint32_t size;     // digest bytes
    void* (*alloc)();
    void (*load)(void*, const void*, uint32_t);
    QEL_RESULT (*finalHex)(void*, char*, uint32_t);
    void (*release)(void*);
};

template <class T, T* (QELAPI* Alloc)(void), void(QELAPI* Load)(T*, const void*, uint32_t),
          QEL_RESULT(QELAPI* FinalStr)(T*, char*, uint32_t), QEL_RESULT(QELAPI* Free)(T**)>
Algorithm make(const char* name, const char* tag, uint32_t id, uint32_t size) {
    return Algorithm{name,
                     tag,
                     id,
                     size,
                     [] { return static_cast<void*>(Alloc()); },
                     [](void* c, const void* p, uint32_t n) { Load(static_cast<T*>(c), p, n); },
                     [](void* c, char* t, uint32_t n) { return FinalStr(static_cast<T*>(c), t, n); },
                     [](void* c) {
                         T* t = static_cast<T*>(c);
                         Free(&t);
                     }};
}

const std::vector<Algorithm>& algorithms() {
    static const std::vector<Algorithm> list = {
        make<QEL_MD5, qelAllocMD5, qelMD5Load, qelMD5FinalDigestStr, qelFreeMD5>(
            "md5", "MD5", eqelSecureHashMD5, 16),
        make<QEL_SHA1, qelAllocSHA1, qelSHA1Load, qelSHA1FinalDigestStr, qelFreeSHA1>(
            "sha1", "SHA1", eqelSecureHashSHA1, 20),
        make<QEL_SHA256, qelAllocSHA256, qelSHA256Load, qelSHA256FinalDigestStr, qelFreeSHA256>(
            "sha256", "SHA256", eqelSecureHashSHA256, 32),
        make<QEL_SHA384, qelAllocSHA384, qelSHA384Load, qelSHA384FinalDigestStr, qelFreeSHA384>(
            "sha384", "SHA384", eqelSecureHashSHA384, 48),
        make<QEL_SHA512, qelAllocSHA512, qelSHA512Load, qelSHA512FinalDigestStr, qelFreeSHA512>(
            "sha512", "SHA512", eqelSecureHashSHA512, 64),
        make<QEL_MD4, qelAllocMD4, qelMD4Load, qelMD4FinalDigestStr, qelFreeMD4>(
            "md4", "MD4", eqelSecureHashMD4, 16),
        make<QEL_MD2, qelAllocMD2, qelMD2Load, qelMD2FinalDigestStr, qelFreeMD2>(
            "md2", "MD2", eqelSecureHashMD2, 16),
    };
    return list;
}

const Algorithm& findAlgorithm(const std::string& name) {
    for (const auto& a : algorithms())
        if (name == a.name) return a;
    fail(kUsage, "unknown algorithm '" + name + "'");
}

std::vector<std::string> algorithmNames() {
    std::vector<std::string> names;
    for (const auto& a : algorithms()) names.push_back(a.name);
    return names;
}

// Feeds a whole input to load in large pieces, with progress.
template <class Load>
void pump(const Common& common, Input& in, Load load) {
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
    Progress progress(common, in.name(), in.size());
    for (size_t n; (n = in.read(buf.get(), kPiece)) != 0;) {
        load(buf.get(), static_cast<uint32_t>(n));
        progress.add(n);
    }
    progress.done();
}

std::string digestOf(const Common& common, const Algorithm& a, const std::string& path) {
    Input in(path);
    void* ctx = a.alloc();
    if (ctx == nullptr) fail(kIo, "out of memory");
    std::unique_ptr<void, void (*)(void*)> guard(ctx, a.release);
    pump(common, in, [&](const void* p, uint32_t n) { a.load(ctx, p, n); });
    char text[129];
    a.finalHex(ctx, text, sizeof text);
    return text;
}

// The coreutils form of a file name on a list line: a name holding a
// backslash or a line end is written escaped, and the line starts with '\'.
std::string escapeName(const std::string& name, bool& escaped) {
    escaped = name.find_first_of("\\\n\r") != std::string::npos;
    if (!escaped) return name;
    std::string out;
    for (char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

bool unescapeName(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i == in.size()) return false;
        if (in[i] == '\\')
            out += '\\';
        else if (in[i] == 'n')
            out += '\n';
        else if (in[i] == 'r')
            out += '\r';
        else
            return false;
    }
    return true;
}

void printLine(const std::string& hex, const std::string& name) {
    bool escaped;
    std::string shown = escapeName(name, escaped);
    std::printf("%s%s  %s\n", escaped ? "\\" : "", hex.c_str(), shown.c_str());
}

bool isHex(const std::string& s) {
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One line of a list: "HEX  NAME", "HEX *NAME" or "TAG (NAME) = HEX".
bool parseListLine(std::string line, const Algorithm& fallback, const Algorithm*& algo,
                   std::string& hex, std::string& name) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool escaped = !line.empty() && line[0] == '\\';
    if (escaped) line.erase(0, 1);
    algo = &fallback;
    for (const auto& a : algorithms()) {
        std::string tag = std::string(a.tag) + " (";
        size_t close = line.rfind(") = ");
        if (line.compare(0, tag.size(), tag) == 0 && close != std::string::npos && close >= tag.size()) {
            algo = &a;
            hex = line.substr(close + 4);
            name = line.substr(tag.size(), close - tag.size());
            if (hex.size() != 2 * a.size || !isHex(hex)) return false;
            if (escaped) return unescapeName(std::string(name), name);
            return true;
        }
    }
    size_t sp = line.find(' ');
    if (sp == std::string::npos || sp + 2 > line.size()) return false;
    hex = line.substr(0, sp);
    if (hex.size() != 2 * fallback.size || !isHex(hex)) return false;
    char mode = line[sp + 1];
    if (mode != ' ' && mode != '*') return false;
    name = line.substr(sp + 2);
    if (name.empty()) return false;
    if (escaped) return unescapeName(std::string(name), name);
    return true;
}

std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Verifies the lists as sha256sum --check does: a line per file, warnings on
// standard error, status 1 when anything failed.
int checkLists(const Common& common, const Algorithm& fallback, const std::vector<std::string>& lists,
               bool quietOk, bool status) {
    int result = kOk;
    for (const auto& list : lists) {
        Input in(list);
        std::string all;
        char buf[65536];
        for (size_t n; (n = in.read(buf, sizeof buf)) != 0;) all.append(buf, n);
        size_t bad = 0, unread = 0, mismatched = 0, good = 0;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(pos, end - pos);
            pos = end + 1;
            if (line.empty() || line[0] == '#') continue;
            const Algorithm* algo;
            std::string hex, name;
            if (!parseListLine(line, fallback, algo, hex, name)) {
                ++bad;
                continue;
            }
            ++good;
            std::string actual;
            try {
                actual = digestOf(common, *algo, name);
            } catch (const Failure& f) {
                std::fprintf(stderr, "qelkit: %s\n", f.message.c_str());
                if (!status) std::printf("%s: FAILED open or read\n", name.c_str());
                ++unread;
                continue;
            }
            bool ok = lower(hex) == actual;
            if (!ok) ++mismatched;
            if (!status && (!ok || !quietOk)) std::printf("%s: %s\n", name.c_str(), ok ? "OK" : "FAILED");
        }
        std::fflush(stdout);
        if (good == 0) {
            std::fprintf(stderr, "qelkit: %s: no properly formatted checksum lines found\n",
                         list == "-" ? "standard input" : list.c_str());
            result = kCheckFailed;
            continue;
        }
        if (!status) {
            if (bad) std::fprintf(stderr, "qelkit: WARNING: %s improperly formatted\n",
                                  plural(bad, "line is", "lines are").c_str());
            if (unread) std::fprintf(stderr, "qelkit: WARNING: %s could not be read\n",
                                     plural(unread, "listed file", "listed files").c_str());
            if (mismatched) std::fprintf(stderr, "qelkit: WARNING: %s did NOT match\n",
                                         plural(mismatched, "computed checksum", "computed checksums").c_str());
        }
        if (unread || mismatched) result = kCheckFailed;
    }
    return result;
}

// The predefined CRC engines by name.
struct CrcModel {
    const char* name;
    QEL_CRC* (QELAPI* alloc)(void);
    int digits;
};

const std::vector<CrcModel>& crcModels() {
    static const std::vector<CrcModel> list = {
        {"crc32", qelAllocCRC_32right, 8},        {"crc32-left", qelAllocCRC_32left, 8},
        {"crc16-arc", qelAllocCRC_ansi16left, 4}, {"crc16-arc-right", qelAllocCRC_ansi16right, 4},
        {"crc16-ibm-3740", qelAllocCRC_ccitt_left, 4}, {"crc16-modbus", qelAllocCRC_ccitt_right, 4},
        {"crc16-xmodem-reflected", qelAllocCRC_xmodem, 4},
    };
    return list;
}

// Prints one line per file (standard input for none); a file that fails is
// reported and the rest go on. The status is that of the last failure.
template <class Line>
int eachFile(const std::vector<std::string>& files, Line line) {
    const std::vector<std::string> list = files.empty() ? std::vector<std::string>{"-"} : files;
    int result = kOk;
    for (const auto& f : list) {
        try {
            printLine(line(f), f);
        } catch (const Failure& e) {
            std::fprintf(stderr, "qelkit: %s\n", e.message.c_str());
            result = e.status;
        }
    }
    return result;
}

}  // namespace

void addDigestCommands(CLI::App& app, Common& common) {
    // hash
    {
        auto* cmd = app.add_subcommand("hash", "Print or check message digests (coreutils *sum format)");
        auto algo = std::make_shared<std::string>("sha256");
        auto files = std::make_shared<std::vector<std::string>>();
        auto check = std::make_shared<bool>(false);
        auto quietOk = std::make_shared<bool>(false);
        auto status = std::make_shared<bool>(false);
        cmd->add_option("-a,--algorithm", *algo, "Digest algorithm")
            ->check(CLI::IsMember(algorithmNames()))
            ->capture_default_str();
        cmd->add_flag("-c,--check", *check, "Read digests from the FILEs (lists) and check them");
        cmd->add_flag("--ok-quiet", *quietOk, "With --check: do not print OK for each verified file");
        cmd->add_flag("--status", *status, "With --check: print nothing, the exit status tells");
        cmd->add_option("FILE", *files, "Files to digest (- or none: standard input)");
        cmd->callback([=, &common] {
            const Algorithm& a = findAlgorithm(*algo);
            std::vector<std::string> list = files->empty() ? std::vector<std::string>{"-"} : *files;
            if (*check) {
                common.status = checkLists(common, a, list, *quietOk, *status);
                return;
            }
            common.status = eachFile(list, [&](const std::string& f) { return digestOf(common, a, f); });
        });
    }
    // hmac
    {
        auto* cmd = app.add_subcommand("hmac", "Print keyed digests (HMAC) of files");
        auto algo = std::make_shared<std::string>("sha256");
        auto keyFile = std::make_shared<std::string>();
        auto files = std::make_shared<std::vector<std::string>>();
        cmd->add_option("-a,--algorithm", *algo, "Digest algorithm")
            ->check(CLI::IsMember(algorithmNames()))
            ->capture_default_str();
        cmd->add_option("--key-file", *keyFile, "File holding the key")->required();
        cmd->add_option("FILE", *files, "Files to digest (- or none: standard input)");
        cmd->callback([=, &common] {
            const Algorithm& a = findAlgorithm(*algo);
            Secret key = readKeyFile(*keyFile);
            common.status = eachFile(*files, [&](const std::string& f) {
                Input in(f);
                QEL_HMAC* h = qelAllocHMAC(a.id);
                if (h == nullptr) fail(kIo, "out of memory");
                std::unique_ptr<QEL_HMAC, void (*)(QEL_HMAC*)> guard(h, [](QEL_HMAC* p) { qelFreeHMAC(&p); });
                qelHMACInit(h, key.data(), key.size());
                pump(common, in, [&](const void* p, uint32_t n) { qelHMACLoad(h, p, n); });
                char text[129];
                qelHMACFinalDigestStr(h, text, sizeof text);
                return std::string(text);
            });
        });
    }
    // crc
    {
        auto* cmd = app.add_subcommand("crc", "Print CRCs of files with one of the predefined engines");
        auto model = std::make_shared<std::string>("crc32");
        auto files = std::make_shared<std::vector<std::string>>();
        std::vector<std::string> names;
        for (const auto& m : crcModels()) names.push_back(m.name);
        cmd->add_option("-m,--model", *model, "CRC engine")->check(CLI::IsMember(names))->capture_default_str();
        cmd->add_option("FILE", *files, "Files (- or none: standard input)");
        cmd->callback([=, &common] {
            const CrcModel* m = nullptr;
            for (const auto& c : crcModels())
                if (*model == c.name) m = &c;
            common.status = eachFile(*files, [&](const std::string& f) {
                Input in(f);
                QEL_CRC* crc = m->alloc();
                if (crc == nullptr) fail(kIo, "out of memory");
                std::unique_ptr<QEL_CRC, void (*)(QEL_CRC*)> guard(crc, [](QEL_CRC* p) { qelFreeCRC(&p); });
                pump(common, in, [&](const void* p, uint32_t n) { qelCRCLoad(crc, p, n); });
                char text[16];
                std::snprintf(text, sizeof text, "%0*x", m->digits, static_cast<unsigned>(qelCRCFinal(crc)));
                return std::string(text);
            });
        });
    }
}

}  // namespace qelkit_cli
