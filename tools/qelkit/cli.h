// The qelkit command-line tool: what its commands share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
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
// "FILE: <the system's text for errno>".
std::string ioCause(const std::string& path);

// Options every command takes.
struct Common {
    bool quiet = false;  // no progress display
    int status = kOk;    // what the command that ran wants to exit with
};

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
    // The file's size when known (a regular file), else -1.
    int64_t size() const { return size_; }
    const std::string& name() const { return path_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    int64_t size_ = -1;
};

// A file written under a temporary name beside its destination and moved into
// place by commit(); without commit() the temporary file is removed, so the
// destination keeps what it held.
//
// kStdio: the tool writes through write(). kLibrary: a library function
// creates and writes temporaryPath() itself; the file then lies in a private
// directory made for it beside the destination, so that nobody else can put
// anything at that name first, and it is created fresh rather than truncated
// (some file systems flush a truncated file as it is closed).
class Output {
public:
    enum Writer { kStdio, kLibrary };
    explicit Output(const std::string& path, Writer writer = kStdio);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // Where the bytes go until commit().
    const std::string& temporaryPath() const { return temp_; }
    void write(const void* data, size_t n);  // kStdio only
    void commit();

private:
    std::string path_, temp_, dir_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

// The piece size the tool reads and writes in: small enough that a piece
// stays in the processor's cache between the read, the work on it and the
// write, large enough that the calls per piece cost nothing.
constexpr size_t kPiece = 1u << 18;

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

// ---- secrets

// A secret in memory that is wiped when it goes.
class Secret {
public:
    Secret() = default;
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&&) = delete;
    Secret(const Secret&) = delete;
    std::string& text() { return text_; }
    const char* data() const { return text_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(text_.size()); }

private:
    std::string text_;
};

// Where a password comes from: --password-file, --password-fd, else the
// terminal (asked twice when confirm is set).
struct PasswordSource {
    std::string file;
    int fd = -1;
};
Secret readPassword(const PasswordSource& source, bool confirm);
// A key file's whole contents.
Secret readKeyFile(const std::string& path);

// ---- terminal (the only place that talks to the system directly)

bool stderrIsTerminal();
// Prompts on the terminal and reads a line without echo; false when there is
// no terminal to ask.
bool readHiddenLine(const char* prompt, std::string& line);
// Reads all of a descriptor.
bool readDescriptor(int fd, std::string& out);
double monotonicSeconds();
// Standard input and output in binary mode.
void binaryStdio();
// Wipes a block so that the store is not dropped.
void wipe(void* p, size_t n);
// Creates a new file that did not exist (exclusive), for writing in binary.
std::FILE* createExclusive(const std::string& path);
// Moves from over to, replacing what to held, in one step where the system can.
bool replaceFile(const std::string& from, const std::string& to);
// A few unpredictable-enough bits for temporary names.
uint64_t nameEntropy();

}  // namespace qelkit_cli

namespace CLI {
class App;
}

namespace qelkit_cli {

// ---- commands, each family in its own file
void addDigestCommands(CLI::App& app, Common& common);
void addDcfCommands(CLI::App& app, Common& common);
void addSignCommands(CLI::App& app, Common& common);
void addCompressCommands(CLI::App& app, Common& common);

}  // namespace qelkit_cli
