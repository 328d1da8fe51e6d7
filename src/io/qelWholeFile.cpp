// Whole-file helpers over the standard buffered files: open and close, the
// transfer loops, saving and loading named files, and the log-file append.
#include <qelkit/qelio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Moves count bytes with one standard call per round until the count is done
// or an indicator stops it. The indicators are tested before the first call,
// so a file already at its end moves nothing. A round that moves nothing
// without setting an indicator ends the loop too.
template <typename Transfer>
uint32_t transferAll(FILE* file, uint32_t count, Transfer transfer) {
    uint32_t total = 0;
    for (;;) {
        if (std::ferror(file) || std::feof(file) || count == 0) return total;
        const size_t moved = transfer(total, count - total);
        total += static_cast<uint32_t>(moved);
        if (total >= count || std::ferror(file) || moved == 0) return total;
    }
}

QEL_RESULT save(const void* data, uint32_t count, const char* path, const char* mode) {
    if (path == nullptr) return eqelFailed;
    FILE* file = qelFOpen(path, mode);
    if (file == nullptr) return eqelFailed;
    qelFWriteAll(data, count, file);
    qelFClose(&file);
    return eqelSucceeded;
}

QEL_RESULT load(void* buf, uint32_t count, const char* path, uint32_t* pRead, const char* mode) {
    if (buf == nullptr || path == nullptr || pRead == nullptr) return eqelFailed;
    FILE* file = qelFOpen(path, mode);
    if (file == nullptr) return eqelFailed;
    *pRead = qelFReadAll(buf, count, file);
    qelFClose(&file);
    return eqelSucceeded;
}

}  // namespace

extern "C" {

FILE* QELAPI qelFOpen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    return std::fopen(path, mode);
}

QEL_RESULT QELAPI qelFClose(FILE** ppFile) {
    if (ppFile == nullptr || *ppFile == nullptr) return eqelArgumentError;
    std::fclose(*ppFile);
    *ppFile = nullptr;
    return eqelSucceeded;
}

uint32_t QELAPI qelFReadAll(void* buf, uint32_t count, FILE* file) {
    auto* bytes = static_cast<uint8_t*>(buf);
    return transferAll(file, count, [&](uint32_t done, uint32_t remaining) {
        return std::fread(bytes + done, 1, remaining, file);
    });
}

uint32_t QELAPI qelFWriteAll(const void* data, uint32_t count, FILE* file) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return transferAll(file, count, [&](uint32_t done, uint32_t remaining) {
        return std::fwrite(bytes + done, 1, remaining, file);
    });
}

int32_t QELAPI qelFSize(FILE* file) {
    const long here = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return static_cast<int32_t>(size);
}

QEL_RESULT QELAPI qelSaveBinary(const void* data, uint32_t count, const char* path) {
    return save(data, count, path, "wb");
}

QEL_RESULT QELAPI qelSaveText(const void* data, uint32_t count, const char* path) {
    return save(data, count, path, "wt");
}

QEL_RESULT QELAPI qelLoadBinary(void* buf, uint32_t count, const char* path, uint32_t* pRead) {
    return load(buf, count, path, pRead, "rb");
}

QEL_RESULT QELAPI qelLoadText(void* buf, uint32_t count, const char* path, uint32_t* pRead) {
    return load(buf, count, path, pRead, "rt");
}

int32_t QELAPI qelCreateEmptyFile(const char* path) {
    FILE* file = qelFOpen(path, "wb");
    if (file == nullptr) return 0;
    qelFClose(&file);
    return 1;
}

QEL_RESULT QELAPI qelInitFileFast(const char* path) {
    FILE* file = qelFOpen(path, "wt");
    if (file == nullptr) return eqelFailed;
    qelFClose(&file);
    return eqelSucceeded;
}

QEL_RESULT QELCAPI qelAddLogFile(const char* path, const char* format, ...) {
    char text[2048];
    text[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);  // cut at 2047 characters
        va_end(args);
    }
    FILE* file = qelFOpen(path, "at");
    if (file == nullptr) return eqelFailed;
    qelFWriteAll(text, static_cast<uint32_t>(std::strlen(text)), file);
    qelFClose(&file);
    return eqelSucceeded;
}

}  // extern "C"
