// The tool's few system services: terminal, descriptors, clocks, file
// creation and replacement. Everything else goes through the library or the
// C++ standard library.
#include "cli.h"

#include <chrono>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <windows.h>
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace qelkit_cli {

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

bool readHiddenLine(const char* prompt, std::string& line) {
    line.clear();
#ifdef _WIN32
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) {
        CloseHandle(in);
        return false;
    }
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
    char c;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        if (c != '\r') line.push_back(c);
    }
    SetConsoleMode(in, mode);
    CloseHandle(in);
    std::fputc('\n', stderr);
    return true;
#else
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios old{};
    if (tcgetattr(fd, &old) != 0) {
        close(fd);
        return false;
    }
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON;
    if (write(fd, prompt, std::strlen(prompt)) < 0) {
    }
    tcsetattr(fd, TCSAFLUSH, &quiet);
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    tcsetattr(fd, TCSAFLUSH, &old);
    if (write(fd, "\n", 1) < 0) {
    }
    wipe(&c, 1);
    close(fd);
    return true;
#endif
}

bool readDescriptor(int fd, std::string& out) {
    char buf[4096];
    for (;;) {
#ifdef _WIN32
        int n = _read(fd, buf, sizeof buf);
#else
        ssize_t n = read(fd, buf, sizeof buf);
#endif
        if (n < 0) {
            wipe(buf, sizeof buf);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    wipe(buf, sizeof buf);
    return true;
}

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void binaryStdio() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void wipe(void* p, size_t n) {
    if (p == nullptr || n == 0) return;
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

std::FILE* createExclusive(const std::string& path) {
#ifdef _WIN32
    int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    return fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    return fd < 0 ? nullptr : fdopen(fd, "wb");
#endif
}

bool replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

uint64_t nameEntropy() {
    std::random_device rd;
    uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    return v ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace qelkit_cli
