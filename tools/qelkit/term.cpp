// The terminal and the signals that end or stop the tool: the password
// prompt, progress on standard error, and the clean-up that an interrupted
// run owes the user (no partial files, the terminal as it was).
#include "cli.h"

#include <chrono>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace qelkit_cli {
namespace {

// What an interrupt must undo, in storage a signal handler may read: paths
// written in full before their flag is raised, flags lowered before reuse.
constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;
struct Pending {
    volatile std::sig_atomic_t active = 0;
    char path[kPathMax];
};
Pending pending[kSlots];

void removePending() {
    for (auto& p : pending) {
        if (p.active) {
#ifdef _WIN32
            DeleteFileA(p.path);
#else
            unlink(p.path);
#endif
            p.active = 0;
        }
    }
}

#ifdef _WIN32
HANDLE promptHandle = INVALID_HANDLE_VALUE;
DWORD promptMode = 0;
volatile LONG promptActive = 0;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            removePending();
            if (promptActive) SetConsoleMode(promptHandle, promptMode);
            return FALSE;  // the default handler then ends the process
    }
    return FALSE;
}
#else
// The terminal while the prompt has echo off: its descriptor, the settings
// to restore, and the quiet settings to put back after a stop.
volatile std::sig_atomic_t promptActive = 0;
int promptFd = -1;
termios promptSaved, promptQuiet;

// The signal's own action, now, from inside its handler.
void raiseDefault(int sig) {
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void dieOf(int sig) {
    removePending();
    if (promptActive) tcsetattr(promptFd, TCSAFLUSH, &promptSaved);
    // The caller sees the process killed by the signal, as without the tool.
    raiseDefault(sig);
    _exit(128 + sig);
}

void handle(int sig, void (*fn)(int));

void onStop(int sig) {
    int saved = errno;
    if (promptActive) tcsetattr(promptFd, TCSAFLUSH, &promptSaved);
    raiseDefault(sig);
    // Here once continued: echo off again while the prompt still waits.
    handle(sig, onStop);
    if (promptActive) tcsetattr(promptFd, TCSAFLUSH, &promptQuiet);
    errno = saved;
}

void handle(int sig, void (*fn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&sa.sa_mask, s);
    // An ignored signal stays ignored (nohup, background jobs).
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;
    sigaction(sig, &sa, nullptr);
}
#endif

}  // namespace

void installInterruptHandlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    for (int s : {SIGINT, SIGTERM, SIGHUP}) handle(s, dieOf);
    handle(SIGTSTP, onStop);
#endif
}

int removeOnInterrupt(const std::string& path) {
    if (path.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (!pending[i].active) {
            std::memcpy(pending[i].path, path.c_str(), path.size() + 1);
            pending[i].active = 1;
            return i;
        }
    }
    return -1;
}

void keepOnInterrupt(int slot) {
    if (slot >= 0 && slot < kSlots) pending[slot].active = 0;
}

#ifdef _WIN32
// Console events run on a thread of their own; the registration's flags are
// what keeps them right there.
InterruptsHeld::InterruptsHeld() {}
InterruptsHeld::~InterruptsHeld() {}
#else
InterruptsHeld::InterruptsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_, "room for a signal set");
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}
InterruptsHeld::~InterruptsHeld() { sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }
#endif

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

bool readHiddenLine(const char* prompt, Secret& line) {
    line.clear();
    std::fflush(stdout);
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
    promptHandle = in;
    promptMode = mode;
    promptActive = 1;
    SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
    char c;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        if (c != '\r') line.append(&c, 1);
    }
    SetConsoleMode(in, mode);
    promptActive = 0;
    CloseHandle(in);
    std::fputc('\n', stderr);
    wipe(&c, 1);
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
    // The handlers see the saved settings before echo goes off.
    promptFd = fd;
    promptSaved = old;
    promptQuiet = quiet;
    promptActive = 1;
    tcsetattr(fd, TCSAFLUSH, &quiet);
    char c = 0;
    for (;;) {
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;  // continued after a stop
        if (n != 1 || c == '\n') break;
        line.append(&c, 1);
    }
    tcsetattr(fd, TCSAFLUSH, &old);
    promptActive = 0;
    if (write(fd, "\n", 1) < 0) {
    }
    wipe(&c, 1);
    close(fd);
    return true;
#endif
}

void tellTerminal(const char* text) {
#ifdef _WIN32
    if (_isatty(_fileno(stderr))) {
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
    }
#else
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    if (write(fd, text, std::strlen(text)) < 0 || write(fd, "\n", 1) < 0) {
    }
    close(fd);
#endif
}

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace qelkit_cli
