// The DCF reader on arbitrary files: the size query, the whole-file
// decryption (which must leave the output path alone unless the file checks)
// and the record's password check and whole read.
#include <qelkit/qelkit.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

// Files of this process in the temporary directory, removed after each input.
struct Paths {
    fs::path dcf, out;
    Paths() {
        const std::string stem = "qelfuzz_dcf_" + std::to_string(getpid());
        dcf = fs::temp_directory_path() / (stem + ".dcf");
        out = fs::temp_directory_path() / (stem + ".out");
    }
};

const Paths& paths() {
    static const Paths p;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Paths& p = paths();
    std::FILE* f = std::fopen(p.dcf.c_str(), "wb");
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    uint64_t stored = 0;
    qelDCFFileSizeExpect(p.dcf.c_str(), &stored);

    // "p" is the password of the seeds; a file that checks must decrypt to its
    // stated length, one that does not must leave the output as it was.
    f = std::fopen(p.out.c_str(), "wb");
    std::fputs("previous", f);
    std::fclose(f);
    const QEL_RESULT r = qelDCFToFile(1, p.out.c_str(), p.dcf.c_str(), "p", 1);
    const uintmax_t outSize = fs::file_size(p.out);
    if (r == eqelSucceeded) {
        if (size < 72 || outSize != size - 72) std::abort();
    } else if (outSize != 8) {
        std::abort();
    }

    QEL_DCF* dcf = qelAllocDCF01(p.dcf.c_str(), eqelFile64Read, "p", 1);
    if (dcf == nullptr) std::abort();
    const int32_t check = qelDCFPasswordCheck(dcf, 0, 0, 0);
    uint8_t buf[256];
    const QEL_RESULT all = qelDCFAllRead(dcf, buf, sizeof buf);
    if ((check == 1) != (r == eqelSucceeded)) std::abort();
    if (size >= 72 && size - 72 <= sizeof buf && (all == eqelSucceeded) != (check == 1)) std::abort();
    qelFreeDCF(&dcf);
    std::error_code e;
    fs::remove(p.dcf, e);
    fs::remove(p.out, e);
    return 0;
}
