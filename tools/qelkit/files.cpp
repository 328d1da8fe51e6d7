// Failures, input files and outputs that replace their destination only when
// complete.
#include "cli.h"

namespace qelkit_cli {

// Turns the false or negative answers of the descriptor calls into Failure exceptions and wraps a
// source in Input and a destination in Output. Input keeps the bytes it has peeked at and delivers
// them again. Output writes straight to standard output or a device, or else to a temporary file
// that commit moves over the destination and that the destructor removes if commit was not
// reached. checkedCopy joins the two with a reader and decides whether the data can be checked
// before it is written.
void fail(int status, const std::string& message) { throw Failure{status, message}; }

// Call this right after the failure: the next failing system call replaces the text.
std::string ioCause(const std::string& path) { return path + ": " + systemError(); }

void warn(const std::string& message) {
    // Lines still buffered for standard output go first, so the message appears after them when
    // both streams share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "qelkit: %s\n", message.c_str());
    std::fflush(stderr);
}

Input::Input(const std::string& path) : path_(path) {
    if (path == "-") {
        fd_ = 0;
        statDescriptor(fd_, info_);
        // A redirected file may already be partly read: if its position is 10 here, rewind returns
        // to 10, not to 0.
        if (info_.regular) start_ = positionOf(fd_);
        return;
    }
    fd_ = openForReading(path);
    if (fd_ < 0) fail(kIo, ioCause(path));
    if (!statDescriptor(fd_, info_)) fail(kIo, ioCause(path));
    if (info_.directory) fail(kIo, path + ": Is a directory");
}

Input::~Input() { close(); }

void Input::close() {
    // Descriptor 0 is closed only when a named file happened to get that number; the real standard
    // input stays open.
    if (fd_ > 0 || (fd_ == 0 && path_ != "-")) closeDescriptor(fd_);
    fd_ = -1;
}

size_t Input::read(void* buf, size_t n) {
    if (!pushedBack_.empty()) {
        // Pushed-back bytes are served alone, so a short count is not the end of the input: with 4
        // held and 10 asked for, this returns 4 and the next call reads the descriptor.
        size_t k = std::min(n, pushedBack_.size());
        pushedBack_.copy(static_cast<char*>(buf), k);
        pushedBack_.erase(0, k);
        return k;
    }
    if (fd_ < 0) fail(kIo, name() + ": read after close");
    long got = readSome(fd_, buf, n);
    if (got < 0) fail(kIo, ioCause(name()));
    return static_cast<size_t>(got);
}

size_t Input::readFully(void* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        size_t got = read(static_cast<char*>(buf) + done, n - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::string Input::peek(size_t n) {
    std::string head(n, '\0');
    head.resize(readFully(head.data(), n));
    // With "abcd" held, peek(2) takes "ab" and leaves "cd", so the head must go in front to
    // restore "abcd".
    pushedBack_ = head + pushedBack_;
    return head;
}

void Input::rewind() {
    pushedBack_.clear();
    if (!info_.regular || !seekTo(fd_, start_)) fail(kIo, ioCause(name()));
}

void checkDestination(const std::string& path, const OutputOptions& options) {
    if (path == "-") return;
    FileInfo info;
    if (!statPath(path, info)) return;
    if (info.directory) fail(kIo, path + ": Is a directory");
    if (info.regular && !options.force)
        fail(kUsage, path + ": already exists; use -f (--force) to replace it");
}

Output::Output(const std::string& path, const OutputOptions& options, Input* source)
    : path_(path), options_(options), source_(source) {
    checkDestination(path, options);
    if (path == "-") {
        fd_ = 1;
        direct_ = true;
        return;
    }
    FileInfo info;
    // A device or pipe is opened in place, since moving a file over it would replace the node
    // itself.
    if (statPath(path, info) && info.special) {
        fd_ = openForWriting(path);
        if (fd_ < 0) fail(kIo, ioCause(path));
        direct_ = closeFd_ = true;
        return;
    }
    // A replaced file keeps its permission bits; a new one takes the
    // source's, so that no output is readable by more people than its data.
    if (info.regular)
        finalMode_ = info.mode;
    else if (source != nullptr && source->info().regular)
        finalMode_ = source->info().mode;
    else
        finalMode_ = newFileMode();
    // A short name of its own beside the destination (the move stays on one
    // file system, and a long destination name cannot make it too long).
    size_t slash = path.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 32 && fd_ < 0; ++attempt) {
        uint64_t bits = nameEntropy();
        std::string name = dir + ".";
        // Eight base-36 digits give about 2.8 million million names, so a clash is rare and
        // another attempt settles it.
        for (int i = 0; i < 8; ++i, bits /= 36) name += letters[bits % 36];
        {
            // Creating and registering the file are one step for interrupts; one falling between
            // them would leave the file behind.
            InterruptsHeld held;
            fd_ = createNew(name);
            if (fd_ >= 0) {
                temp_ = name;
                slot_ = removeOnInterrupt(name);
            }
        }
        if (fd_ < 0) {
            FileInfo taken;
            if (!statPath(name, taken)) break;  // not a clash: the directory refuses
        }
    }
    if (fd_ < 0) fail(kIo, ioCause(path));
    closeFd_ = true;
}

Output::~Output() {
    if (closeFd_ && fd_ >= 0) closeDescriptor(fd_);
    // The file is closed before it is removed, and its interrupt slot is given up last, so it
    // stays covered until it is gone.
    if (!committed_ && !temp_.empty()) removeFile(temp_);
    if (slot_ >= 0) keepOnInterrupt(slot_);
}

void Output::write(const void* data, size_t n) {
    if (n != 0 && !writeAll(fd_, data, n)) fail(kIo, ioCause(name()));
}

void Output::writeAt(uint64_t offset, const void* data, size_t n) {
    if (direct_ || !writeAllAt(fd_, offset, data, n)) fail(kIo, ioCause(name()));
}

void Output::commit() {
    if (direct_) {
        // Pipes and terminals cannot be flushed further; files behind
        // standard output can.
        FileInfo info;
        if (options_.sync && statDescriptor(fd_, info) && info.regular && !syncDescriptor(fd_))
            fail(kIo, ioCause(name()));
        committed_ = true;
        return;
    }
    // The contents reach the disk before the move, or a crash could leave the destination's name
    // on incomplete data.
    if (options_.sync && !syncDescriptor(fd_)) fail(kIo, ioCause(path_));
    if (!setMode(fd_, finalMode_)) fail(kIo, ioCause(path_));
    int fd = fd_;
    // Cleared before the result of the close is checked, so the destructor cannot close the same
    // number again when fail throws.
    fd_ = -1;
    if (!closeDescriptor(fd)) fail(kIo, ioCause(path_));
    // The source may be the file being replaced, and Windows can refuse to replace an open file;
    // the source cannot be read after this.
    if (source_ != nullptr) source_->close();
    {
        InterruptsHeld held;
        if (!replaceFile(temp_, path_)) fail(kIo, ioCause(path_));
        committed_ = true;
        keepOnInterrupt(slot_);
        slot_ = -1;
    }
    if (options_.sync && !syncDirectoryOf(path_)) fail(kIo, ioCause(path_));
}

void checkedCopy(Input& in, Output& out, const std::function<std::string(const Sink&)>& reader) {
    if (!out.direct()) {
        std::string problem = reader([&](const void* p, size_t n) { out.write(p, n); });
        if (!problem.empty()) fail(kCheckFailed, problem + "; " + out.name() + " left as it was");
        out.commit();
        return;
    }
    if (in.rereadable()) {
        // The first pass only checks; the second checks again while writing. A pipe cannot be read
        // twice, so its verdict comes after the data has gone out.
        std::string problem = reader([](const void*, size_t) {});
        if (!problem.empty()) fail(kCheckFailed, problem + "; nothing written");
        in.rewind();
    }
    std::string problem = reader([&](const void* p, size_t n) { out.write(p, n); });
    if (!problem.empty()) fail(kCheckFailed, problem + "; the data written to " + out.name() + " is not to be trusted");
    out.commit();
}

}  // namespace qelkit_cli
