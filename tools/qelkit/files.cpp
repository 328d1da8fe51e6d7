// Failures, input files and outputs that replace their destination only when
// complete.
#include "cli.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qelkit_cli {

void fail(int status, const std::string& message) { throw Failure{status, message}; }

std::string ioCause(const std::string& path) { return path + ": " + std::strerror(errno); }

Input::Input(const std::string& path) : path_(path) {
    if (path == "-") {
        file_ = stdin;
        return;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) fail(kIo, path + ": Is a directory");
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) fail(kIo, ioCause(path));
    owned_ = true;
    auto n = std::filesystem::file_size(path, ec);
    if (!ec) size_ = static_cast<int64_t>(n);
    std::setvbuf(file_, nullptr, _IONBF, 0);  // the tool reads in large pieces itself
}

Input::~Input() {
    if (owned_) std::fclose(file_);
}

size_t Input::read(void* buf, size_t n) {
    size_t got = std::fread(buf, 1, n, file_);
    if (got < n && std::ferror(file_)) fail(kIo, ioCause(path_ == "-" ? "standard input" : path_));
    return got;
}

Output::Output(const std::string& path, Writer writer) : path_(path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) fail(kIo, path + ": Is a directory");
    // The temporary file sits beside the destination so that the final move
    // stays on one file system.
    bool made = false;
    std::string cause;
    for (int attempt = 0; attempt < 16 && !made; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%012llx.part",
                      static_cast<unsigned long long>(nameEntropy() & 0xFFFFFFFFFFFFull));
        const std::string name = path + suffix;
        bool taken = false;
        if (writer == kStdio) {
            errno = 0;
            file_ = createExclusive(name);
            made = file_ != nullptr;
            taken = errno == EEXIST;
            if (!made) cause = std::strerror(errno);
        } else {
            // create_directory makes a new directory or fails; it never
            // takes over what is already there.
            made = std::filesystem::create_directory(name, ec) && !ec;
            if (made) {
                std::filesystem::permissions(name, std::filesystem::perms::owner_all, ec);
                dir_ = name;
            } else {
                std::error_code probe;
                taken = std::filesystem::exists(name, probe);
                cause = ec ? ec.message() : "cannot make a temporary directory";
            }
        }
        if (made) temp_ = writer == kStdio ? name : (std::filesystem::path(name) / "data").string();
        if (!made && !taken) break;
    }
    if (!made) fail(kIo, path + ": " + cause);
}

Output::~Output() {
    if (file_ != nullptr) std::fclose(file_);
    if (!committed_ && !temp_.empty()) std::remove(temp_.c_str());
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove(dir_, ec);
    }
}

void Output::write(const void* data, size_t n) {
    if (n != 0 && std::fwrite(data, 1, n, file_) != n) fail(kIo, ioCause(path_));
}

void Output::commit() {
    if (file_ != nullptr) {
        int r = std::fclose(file_);
        file_ = nullptr;
        if (r != 0) fail(kIo, ioCause(path_));
    }
    if (!replaceFile(temp_, path_)) fail(kIo, ioCause(path_));
    committed_ = true;
}

}  // namespace qelkit_cli
