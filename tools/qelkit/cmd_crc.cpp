// crc: CRCs of files with the library's predefined engines, under their
// catalogue names where they are catalogued CRCs, or with any model of
// width 1 to 32 given by its six parameters.
#include <CLI/CLI.hpp>
#include <qelkit/qelkit.h>

#include <memory>

#include "cli.h"

namespace qelkit_cli {
namespace {

// Computes CRCs of files with one engine, picked from a table of predefined allocators or built
// from parameters given as options. The option texts are collected first and turned into a
// Parameters value when the command runs; engineFor validates that value and returns an owning
// record. The same engine then serves the files in turn, so it has to be initialised again before
// each. A file that fails is reported and recorded in the common status, and the run goes on with
// the next one.
struct CrcModel {
    const char* name;
    const char* alias;  // the name the tool used before, still taken
    QEL_CRC* (QELAPI* alloc)(void);
};

// The first four are catalogued CRCs; the others run their polynomial as the
// library defines them and are no catalogue model, so they keep names of
// their own.
const std::vector<CrcModel>& crcModels() {
    // Built on the first call and shared afterwards. The default in Parameters must match a name
    // in this list, or a plain run would end in the unknown-model failure.
    static const std::vector<CrcModel> list = {
        {"crc-32/iso-hdlc", "crc32", qelAllocCRC_32right},
        {"crc-16/arc", "crc16-arc", qelAllocCRC_ansi16left},
        {"crc-16/ibm-3740", "crc16-ibm-3740", qelAllocCRC_ccitt_left},
        {"crc-16/modbus", "crc16-modbus", qelAllocCRC_ccitt_right},
        {"crc32-left", nullptr, qelAllocCRC_32left},
        {"crc16-arc-right", nullptr, qelAllocCRC_ansi16right},
        {"crc16-xmodem-reflected", nullptr, qelAllocCRC_xmodem},
    };
    return list;
}

using CrcRecord = std::unique_ptr<QEL_CRC, void (*)(QEL_CRC*)>;

// Takes ownership of a new engine and turns a failed allocation into a Failure. The deleter gets
// the pointer by value, and the library wants its address, so it passes the address of its own
// copy.
CrcRecord wrap(QEL_CRC* crc) {
    if (crc == nullptr) fail(kIo, "out of memory");
    return CrcRecord(crc, [](QEL_CRC* p) { qelFreeCRC(&p); });
}

// What engineFor works from. When custom is set the six numeric and boolean fields describe the
// model and the name is ignored; otherwise the name alone decides.
struct Parameters {
    std::string model = "crc-32/iso-hdlc";
    uint32_t width = 0, poly = 0, init = 0, xorOut = 0;
    bool refIn = false, refOut = false;
    bool custom = false;
    bool list = false;
};

std::string hexOf(uint32_t v, uint32_t width) {
    char text[16];
    // One digit for each started group of four bits: width 32 gives 8 digits, width 16 gives 4 and
    // width 5 gives (5 + 3) / 4 = 2. Leading zeros are kept.
    std::snprintf(text, sizeof text, "%0*x", static_cast<int>((width + 3) / 4), static_cast<unsigned>(v));
    return text;
}

// Runs the engine over the nine ASCII digits that CRC catalogues use for their check value. The
// engine is initialised from its own fields before and after, so it comes back fresh, but a CRC in
// progress on it would be lost.
uint32_t checkValue(QEL_CRC* crc) {
    qelCRCInit(crc, crc->mTable, crc->mWidth, crc->mPoly, crc->mInitValue, crc->mXorOut, crc->mRefIn, crc->mRefOut);
    qelCRCLoad(crc, "123456789", 9);
    uint32_t v = qelCRCFinal(crc);
    qelCRCInit(crc, crc->mTable, crc->mWidth, crc->mPoly, crc->mInitValue, crc->mXorOut, crc->mRefIn, crc->mRefOut);
    return v;
}

// The parameters in the catalogue's own notation.
std::string describe(QEL_CRC* crc) {
    auto hex = [&](uint32_t v) { return "0x" + hexOf(v, crc->mWidth); };
    return "width=" + std::to_string(crc->mWidth) + " poly=" + hex(crc->mPoly) + " init=" + hex(crc->mInitValue) +
           " refin=" + (crc->mRefIn ? "true" : "false") + " refout=" + (crc->mRefOut ? "true" : "false") +
           " xorout=" + hex(crc->mXorOut) + " check=" + hex(checkValue(crc));
}

// The low width bits set: width 5 shifts by 27 and gives 0x1F, width 32 shifts by 0 and gives all
// ones. The width must already be known to be 1 to 32, since a shift by 32 is undefined.
uint32_t widthMask(uint32_t width) { return 0xFFFFFFFFu >> (32 - width); }

CrcRecord engineFor(const Parameters& p) {
    if (p.custom) {
        if (p.width < 1 || p.width > 32) fail(kUsage, "--width must be 1 to 32");
        const uint32_t mask = widthMask(p.width);
        // A polynomial written with its top term is caught here: 0x107 with width 8 has bit 8
        // outside the mask 0xFF and is refused, while 0x07 passes.
        if ((p.poly & ~mask) || (p.init & ~mask) || (p.xorOut & ~mask))
            fail(kUsage, "--poly, --init and --xorout must fit in --width bits");
        return wrap(qelAllocCRC(p.width, p.poly, p.init, p.xorOut, p.refIn, p.refOut));
    }
    for (const auto& m : crcModels())
        if (p.model == m.name || (m.alias != nullptr && p.model == m.alias)) return wrap(m.alloc());
    // fail does not return, so no value is needed after it.
    fail(kUsage, "unknown CRC model '" + p.model + "' (qelkit crc --list shows them)");
}

uint32_t number(const std::string& text, const char* option) {
    try {
        size_t used = 0;
        // Base 0 reads C notation: 0x10 is 16, 010 is 8 and 10 is ten. The count of used
        // characters exposes trailing text, so 12x is refused instead of read as 12.
        unsigned long long v = std::stoull(text, &used, 0);
        if (used == text.size() && v <= 0xFFFFFFFFull) return static_cast<uint32_t>(v);
    } catch (const std::exception&) {
    }
    fail(kUsage, std::string(option) + ": not a 32-bit number: " + text);
}

bool truth(const std::string& text, const char* option) {
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
    fail(kUsage, std::string(option) + ": say true or false, not " + text);
}

}  // namespace

void addCrcCommand(CLI::App& app, Common& common) {
    auto* cmd = app.add_subcommand("crc", "Print CRCs of files with a predefined or a given CRC model");
    cmd->footer("\nA model of one's own: --width W --poly P [--init I] [--refin B] [--refout B] [--xorout X], "
                "numbers in C notation (0x... for hexadecimal), B true or false.");
    auto p = std::make_shared<Parameters>();
    auto files = std::make_shared<std::vector<std::string>>();
    // In order: width, poly, init, refin, refout, xorout. They are kept as text so that an empty
    // string can mean not given and number() can do the parsing. The options are bound to the
    // elements, so the vector must not be resized.
    auto raw = std::make_shared<std::vector<std::string>>(6);
    std::vector<std::string> names;
    for (const auto& m : crcModels()) {
        names.push_back(m.name);
        // The check below compares with this list, so an alias missing here would be refused
        // before engineFor saw it.
        if (m.alias) names.push_back(m.alias);
    }
    auto* model = cmd->add_option("-m,--model", p->model, "CRC model (catalogue name)")
                      ->check(CLI::IsMember(names))
                      ->capture_default_str();
    auto* width = cmd->add_option("--width", (*raw)[0], "Width in bits, 1 to 32");
    cmd->add_option("--poly", (*raw)[1], "Polynomial, normal notation, without the top term")->needs(width);
    cmd->add_option("--init", (*raw)[2], "Initial register value")->needs(width);
    cmd->add_option("--refin", (*raw)[3], "Reflect input bytes (true or false)")->needs(width);
    cmd->add_option("--refout", (*raw)[4], "Reflect the result (true or false)")->needs(width);
    cmd->add_option("--xorout", (*raw)[5], "XORed into the result")->needs(width);
    // The model has a default, so it is set even when a custom width is given; the custom flag
    // decides between them later.
    width->excludes(model);
    cmd->add_flag("--list", p->list, "List the models with their parameters and check values");
    cmd->add_option("FILE", *files, "Files (- or none: standard input)");
    cmd->callback([=, &common] {
        if (p->list) {
            for (const auto& m : crcModels()) {
                CrcRecord crc = wrap(m.alloc());
                std::printf("%-24s %s%s%s\n", m.name, describe(crc.get()).c_str(), m.alias ? " alias=" : "",
                            m.alias ? m.alias : "");
            }
            return;
        }
        // Works on a copy, so the values bound to the options stay as they were parsed.
        Parameters q = *p;
        if (!(*raw)[0].empty()) {
            // The polynomial has no sensible default; the other parameters fall back to 0 or false
            // when left out.
            if ((*raw)[1].empty()) fail(kUsage, "--width needs --poly");
            q.custom = true;
            q.width = number((*raw)[0], "--width");
            q.poly = number((*raw)[1], "--poly");
            q.init = (*raw)[2].empty() ? 0 : number((*raw)[2], "--init");
            q.refIn = !(*raw)[3].empty() && truth((*raw)[3], "--refin");
            q.refOut = !(*raw)[4].empty() && truth((*raw)[4], "--refout");
            q.xorOut = (*raw)[5].empty() ? 0 : number((*raw)[5], "--xorout");
        }
        CrcRecord crc = engineFor(q);
        const std::vector<std::string> list = files->empty() ? std::vector<std::string>{"-"} : *files;
        std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
        for (const auto& f : list) {
            // The try block sits inside the loop so that one unreadable file does not stop the
            // rest. The status is that of the last failure, and a later success does not reset it.
            try {
                Input in(f);
                // Without this the second file's CRC would continue from the first one's register,
                // or from a file that failed halfway.
                qelCRCInit(crc.get(), crc->mTable, crc->mWidth, crc->mPoly, crc->mInitValue, crc->mXorOut,
                           crc->mRefIn, crc->mRefOut);
                Progress progress(common, in.name(), in.size());
                for (size_t n; (n = in.read(buf.get(), kPiece)) != 0;) {
                    qelCRCLoad(crc.get(), buf.get(), static_cast<uint32_t>(n));
                    progress.add(n);
                }
                progress.done();
                std::printf("%s  %s\n", hexOf(qelCRCFinal(crc.get()), crc->mWidth).c_str(), f.c_str());
            } catch (const Failure& e) {
                warn(e.message);
                common.status = e.status;
            }
        }
    });
}

}  // namespace qelkit_cli
