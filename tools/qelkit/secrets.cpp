// Passwords and keys: never from the command line, never from the stream
// that carries the data, read no further than they reach, kept out of core
// files and swap where the system allows, wiped after use.
#include "cli.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace qelkit_cli {

void wipe(void* p, size_t n) {
    if (p == nullptr || n == 0) return;
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

void lockMemory(void* p, size_t n) {
#ifdef _WIN32
    VirtualLock(p, n);
#else
    mlock(p, n);
#endif
}

void unlockMemory(void* p, size_t n) {
#ifdef _WIN32
    VirtualUnlock(p, n);
#else
    munlock(p, n);
#endif
}

void protectSecrets() {
    static bool done = false;
    if (done) return;
    done = true;
#ifdef _WIN32
    // No crash dialog and no error report holding the process's memory.
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#else
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
    // Also keeps other processes of the same user from reading its memory.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
#endif
}

Secret::~Secret() { clear(); }

Secret::Secret(Secret&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

void Secret::clear() {
    if (data_ != nullptr) {
        wipe(data_, capacity_);
        unlockMemory(data_, capacity_);
        delete[] data_;
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
}

// Growth moves the secret by hand, so that the old block is wiped, not just
// freed.
void Secret::grow(size_t need) {
    size_t capacity = capacity_ ? capacity_ : 256;
    while (capacity < need) capacity *= 2;
    char* block = new char[capacity];
    lockMemory(block, capacity);
    if (size_) std::memcpy(block, data_, size_);
    size_t size = size_;
    clear();
    data_ = block;
    size_ = size;
    capacity_ = capacity;
}

void Secret::append(const char* p, size_t n) {
    if (size_ + n > capacity_) grow(size_ + n);
    std::memcpy(data_ + size_, p, n);
    size_ += n;
}

bool Secret::operator==(const Secret& o) const {
    return size_ == o.size_ && (size_ == 0 || std::memcmp(data_, o.data_, size_) == 0);
}

namespace {

[[noreturn]] void sameStream(const char* what) {
    fail(kUsage, std::string("the ") + what + " cannot come from standard input: the data comes from there");
}

bool sameFile(const FileInfo& a, const FileInfo& b) {
    return a.inode != 0 && a.device == b.device && a.inode == b.inode;
}

// Refuses a secret file that is the data's own standard input, under any
// name (-, /dev/stdin, /proc/self/fd/0, the file redirected to it).
void refuseDataStream(const std::string& path, const Input* data, const char* what) {
    if (data == nullptr || !data->isStandardInput()) return;
    FileInfo info;
    if (path == "-" || (statPath(path, info) && sameFile(info, data->info()))) sameStream(what);
}

// One line, a byte at a time: the rest of the stream is not the password's.
void readLine(int fd, const std::string& name, Secret& out) {
    char c = 0;
    for (;;) {
        long n = readSome(fd, &c, 1);
        if (n < 0) fail(kIo, ioCause(name));
        if (n == 0 || c == '\n') break;
        out.append(&c, 1);
    }
    wipe(&c, 1);
}

void dropLineEnd(Secret& s) {
    if (s.size() > 0 && s.data()[s.size() - 1] == '\r') {
        Secret cut;
        cut.append(s.data(), s.size() - 1);
        s.clear();
        s.append(cut.data(), cut.size());
    }
}

}  // namespace

void refusePasswordFromData(const PasswordSource& source, const Input* data) {
    if (!source.file.empty()) refuseDataStream(source.file, data, "password");
    if (source.fd >= 0 && data != nullptr && data->isStandardInput()) {
        FileInfo info;
        if (source.fd == 0 || (statDescriptor(source.fd, info) && sameFile(info, data->info())))
            sameStream("password");
    }
}

Secret readPassword(const PasswordSource& source, bool confirm, const Input* data, const char* note) {
    protectSecrets();
    refusePasswordFromData(source, data);
    Secret secret;
    if (!source.file.empty()) {
        if (source.file == "-") {
            readLine(0, "standard input", secret);
        } else {
            Input in(source.file);
            // The descriptor is Input's; read through it a byte at a time.
            char c = 0;
            while (in.read(&c, 1) == 1 && c != '\n') secret.append(&c, 1);
            wipe(&c, 1);
        }
    } else if (source.fd >= 0) {
        readLine(source.fd, "password descriptor " + std::to_string(source.fd), secret);
    } else {
        if (note != nullptr) tellTerminal(note);
        if (!readHiddenLine("Password: ", secret))
            fail(kUsage, "no terminal to ask for the password; use --password-file or --password-fd");
        if (confirm) {
            Secret again;
            if (!readHiddenLine("Password again: ", again) || !(again == secret))
                fail(kUsage, "the passwords do not match");
        }
    }
    dropLineEnd(secret);
    if (secret.size() == 0) fail(kUsage, "the password is empty");
    return secret;
}

Secret readKeyFile(const std::string& path, const Input* data) {
    protectSecrets();
    refuseDataStream(path, data, "key");
    Secret key;
    Input in(path);
    char buf[4096];
    for (size_t n; (n = in.read(buf, sizeof buf)) != 0;) key.append(buf, n);
    wipe(buf, sizeof buf);
    return key;
}

}  // namespace qelkit_cli
