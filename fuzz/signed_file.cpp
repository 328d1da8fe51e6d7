// The signed-file reader on arbitrary files: open, read to the end offset in
// pieces whose sizes come from the input, check, close.
#include <qelkit/qelkit.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

// A file of this process in the temporary directory, removed after each input.
const fs::path& inputPath() {
    static const fs::path file = fs::temp_directory_path() / ("qelfuzz_signed_" + std::to_string(getpid()));
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses the piece size of the reads; the rest is the file.
    const uint32_t piece = size ? uint32_t(data[0]) + 1 : 1;
    if (size) ++data, --size;
    std::FILE* f = std::fopen(inputPath().c_str(), "wb");
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    QEL_FILE_WITH_SIGNATURE* s = qelOpenFileWithSignature(0, inputPath().c_str(), "rb", "k", 1, 0);
    if (s == nullptr) {
        if (size >= 40) std::abort();
        std::error_code e;
        fs::remove(inputPath(), e);
        return 0;
    }
    uint8_t buf[256];
    QEL_RESULT r;
    int rounds = 0;
    do {
        uint32_t n = 0;
        r = qelFileWithSignatureRead(s, buf, piece, &n);
        if (n > piece) std::abort();
    } while (r == eqelSucceeded && ++rounds < 100000);
    if (r == eqelSucceeded) std::abort();  // reading must end
    const QEL_RESULT check = qelFileWithSignatureCheckCheat(s);
    if (r != eqelEndOfStream && r != eqelBeyondEnd && check != eqelLogicError) std::abort();
    qelCloseFileWithSignature(&s);
    std::error_code e;
    fs::remove(inputPath(), e);
    return 0;
}
