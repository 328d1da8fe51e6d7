// The qelkit command-line tool: what its commands share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qelkit_cli {

// Exit statuses of every command.
enum Exit : int {
    kOk = 0,
    kCheckFailed = 1,  // wrong password, damaged file, mismatching digest
    kUsage = 2,
    kIo = 3,
};

// A command's failure: the status and a one-line message naming the file and
// the cause. Commands throw it; main prints it and exits with the status.
struct Failure {
    int status;
    std::string message;
};
[[noreturn]] void fail(int status, const std::string& message);
// "FILE: <the system's text for the last failed call>".
std::string ioCause(const std::string& path);
// A message on standard error, "qelkit: " first; standard output is flushed
// before it so that both streams stay in order when they share a file.
void warn(const std::string& message);

// Options every command takes.
struct Common {
    bool quiet = false;  // no progress display
    int status = kOk;    // what the command that ran wants to exit with
};

// ---- system services (system.cpp: the only place with file-system calls)

struct FileInfo {
    bool regular = false, directory = false;
    bool special = false;  // a character device, a fifo or a socket
    uint32_t mode = 0;     // permission bits
    int64_t size = -1;
    uint64_t device = 0, inode = 0;
};
// False when the path does not exist or cannot be examined (systemError()
// says why). Symbolic links are followed.
bool statPath(const std::string& path, FileInfo& info);
bool statDescriptor(int fd, FileInfo& info);
int openForReading(const std::string& path);
// An existing device, fifo or socket, written where it is.
int openForWriting(const std::string& path);
// A new file that did not exist, readable and writable by its owner only.
int createNew(const std::string& path);
// -1 on an error; interrupted calls are resumed.
long readSome(int fd, void* buf, size_t n);
bool writeAll(int fd, const void* data, size_t n);
bool writeAllAt(int fd, uint64_t offset, const void* data, size_t n);
bool seekTo(int fd, uint64_t offset);
// The descriptor's offset; 0 when it has none (a pipe).
uint64_t positionOf(int fd);
bool setMode(int fd, uint32_t mode);
bool syncDescriptor(int fd);
bool syncDirectoryOf(const std::string& path);
bool closeDescriptor(int fd);
// Moves from over to, replacing what to held, in one step where the system can.
bool replaceFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// The system's own text for the last failure of the functions above.
std::string systemError();
// The permission bits a newly created file gets (0666 less the umask).
uint32_t newFileMode();
// Standard input and output in binary mode.
void binaryStdio();
// A few unpredictable-enough bits for temporary names.
uint64_t nameEntropy();

// ---- files

// A file read in large pieces, or standard input for "-".
class Input {
public:
    explicit Input(const std::string& path);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    // Up to n bytes; 0 at the end. An I/O error throws.
    size_t read(void* buf, size_t n);
    // Exactly n bytes unless the input ends first; returns how many.
    size_t readFully(void* buf, size_t n);
    // The next n bytes without consuming them (fewer at the end).
    std::string peek(size_t n);
    // The size of what is left to read at the start (a regular file), else -1.
    int64_t size() const { return info_.regular ? info_.size - static_cast<int64_t>(start_) : -1; }
    // A regular file can be read twice: a check first, then the output.
    bool rereadable() const { return info_.regular; }
    // Back to where reading began (standard input need not begin at 0).
    void rewind();
    bool isStandardInput() const { return path_ == "-"; }
    const FileInfo& info() const { return info_; }
    // The name in messages.
    std::string name() const { return path_ == "-" ? "standard input" : path_; }
    const std::string& path() const { return path_; }
    // Releases the file before an output is moved over it: some systems do
    // not replace a file that is still open.
    void close();

private:
    std::string path_;
    int fd_ = -1;
    FileInfo info_;
    uint64_t start_ = 0;
    std::string pushedBack_;
};

struct OutputOptions {
    bool force = false;  // replace an existing regular file
    bool sync = false;   // flush data and directory to the device around the move
};

// Refuses an existing regular destination unless forced (status 2), and a
// directory; called before any work so that nothing is asked for in vain.
void checkDestination(const std::string& path, const OutputOptions& options);

// Where a command's result goes. A regular file is written under a short
// private name beside its destination, owner-only, and moved into place by
// commit(); without commit() the partial file is removed, so the destination
// keeps what it held. Standard output ("-"), a device, a fifo or a socket is
// written directly as the data comes.
class Output {
public:
    // source: the input whose permission bits a new file takes, if any.
    Output(const std::string& path, const OutputOptions& options, Input* source);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // Written as it goes: nothing can be taken back, and nothing rewritten.
    bool direct() const { return direct_; }
    void write(const void* data, size_t n);
    // Rewrites bytes already written (a header completed last); not direct().
    void writeAt(uint64_t offset, const void* data, size_t n);
    void commit();
    std::string name() const { return path_ == "-" ? "standard output" : path_; }

private:
    std::string path_, temp_;
    OutputOptions options_;
    Input* source_;
    int fd_ = -1;
    bool direct_ = false, committed_ = false, closeFd_ = false;
    uint32_t finalMode_ = 0;
    int slot_ = -1;
};

// The piece size the tool reads and writes in: small enough that a piece
// stays in the processor's cache between the read, the work on it and the
// write, large enough that the calls per piece cost nothing.
constexpr size_t kPiece = 1u << 18;

// ---- signals and the terminal (term.cpp)

// Interrupting and hang-up signals (console events on Windows) remove the
// partial files and restore the terminal before the process dies of them.
void installInterruptHandlers();
// A path removed when the process is interrupted; returns its slot.
int removeOnInterrupt(const std::string& path);
void keepOnInterrupt(int slot);
// Interrupts wait while it lives, so that a file and its registration change
// together: none left behind, and none removed that is not the run's own.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    alignas(16) unsigned char saved_[256];  // the signal mask before
};

bool stderrIsTerminal();
// Prompts on the terminal and reads a line without echo; false when there is
// no terminal to ask.
class Secret;
bool readHiddenLine(const char* prompt, Secret& line);
// Prints a line on the terminal (not on a redirected standard error).
void tellTerminal(const char* text);
double monotonicSeconds();

// ---- progress

// Bytes done, rate and time left on standard error, when that is a terminal
// and the command is not quiet; nothing otherwise.
class Progress {
public:
    Progress(const Common& common, const std::string& label, int64_t total);
    ~Progress();
    void add(uint64_t bytes);
    void done();

private:
    void draw(bool final);
    bool on_;
    std::string label_;
    int64_t total_;
    uint64_t done_ = 0;
    double start_, last_ = 0;
    bool finished_ = false;
};

// ---- secrets (secrets.cpp)

// A secret in memory: kept in pages locked where the system allows, never
// copied by growth, wiped when it goes.
class Secret {
public:
    Secret() = default;
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&&) = delete;
    Secret(const Secret&) = delete;
    void append(const char* p, size_t n);
    void clear();
    const char* data() const { return data_; }
    uint32_t size() const { return static_cast<uint32_t>(size_); }
    bool operator==(const Secret& o) const;

private:
    void grow(size_t need);
    char* data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

// Where a password comes from: --password-file, --password-fd, else the
// terminal (asked twice when confirm is set).
struct PasswordSource {
    std::string file;
    int fd = -1;
    bool given() const { return !file.empty() || fd >= 0; }
};
// data: the input the command reads its data from, if any; a secret from
// that same stream is refused (status 2).
Secret readPassword(const PasswordSource& source, bool confirm, const Input* data = nullptr,
                    const char* note = nullptr);
// The same refusal, before a command looks at its data.
void refusePasswordFromData(const PasswordSource& source, const Input* data);
// A key file's whole contents.
Secret readKeyFile(const std::string& path, const Input* data = nullptr);
// Core dumps off and the like, before any secret is read.
void protectSecrets();
// Wipes a block so that the store is not dropped.
void wipe(void* p, size_t n);
// Pins a block in memory where the system allows; failure is harmless.
void lockMemory(void* p, size_t n);
void unlockMemory(void* p, size_t n);

}  // namespace qelkit_cli

namespace CLI {
class App;
}

namespace qelkit_cli {

// Adds -f/--force and --sync to a command that writes a file.
void addOutputOptions(CLI::App* cmd, OutputOptions& options);
void addPasswordOptions(CLI::App* cmd, PasswordSource& source);

// The checking readers the test command shares with the others. Each reads
// the whole input, hands the checked-as-it-goes data to sink, and returns
// the failure message (empty when everything checks).
using Sink = std::function<void(const void*, size_t)>;
std::string readDcf(const Common& common, Input& in, const Secret& password, const Sink& sink);
std::string readSigned(const Common& common, Input& in, const Secret& key, const Sink& sink);
std::string readCompressed(const Common& common, Input& in, const Sink& sink);
bool looksCompressed(Input& in);

// Runs a checking reader into an output: to a file it writes as it checks
// and commits only when all checked; to standard output, a device or a fifo
// it checks first when the input can be read twice, else it streams and
// fails at the end.
void checkedCopy(Input& in, Output& out, const std::function<std::string(const Sink&)>& reader);

// ---- commands, each family in its own file
void addDigestCommands(CLI::App& app, Common& common);
void addDcfCommands(CLI::App& app, Common& common);
void addSignCommands(CLI::App& app, Common& common);
void addCompressCommands(CLI::App& app, Common& common);
void addTestCommand(CLI::App& app, Common& common);
void addCrcCommand(CLI::App& app, Common& common);

}  // namespace qelkit_cli
