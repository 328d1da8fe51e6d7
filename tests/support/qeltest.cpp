/*
 * Gives the tests scratch directories, file helpers, seeded data and switches, and puts failure
 * and leak probes on the library's heap hooks. The guard classes change the current directory or a
 * hook in their constructor and undo it in their destructor, so scope order decides what is undone
 * first. The death-test fixture joins a fixed-name directory with the current-directory guard. The
 * freed-memory scan keeps its finds in one record, which the hook callbacks fill and the accessors
 * read under the same lock.
 */
#include "qeltest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace qeltest {

// Tries up to 100 random names. create_directory returns false for a name already taken, so path_
// is set only to a directory made here; if every attempt fails it stays empty, and the destructor
// then removes nothing.
TempDir::TempDir() {
    std::random_device rd;
    std::mt19937 gen(rd());
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "qelkit-%08x", static_cast<unsigned>(gen()));
        std::error_code ec;
        if (fs::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
    }
    ADD_FAILURE() << "cannot create a temporary directory under " << base;
}

// A tag of this run of a test program, inherited by the child processes of
// its death tests through the environment: fixed-name directories then stay
// apart from those of other runs of the same tests on the same machine (other
// build trees, parallel suites), which would otherwise clear or fill them.
static std::string runTag() {
    // The first call puts its tag in the environment, so later calls, and children started
    // afterwards, find it and build the same path.
    static const char kName[] = "QELTEST_RUN_TAG";
    if (const char* tag = std::getenv(kName)) return tag;
    char tag[24];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(std::random_device()()));
#ifdef _WIN32
    _putenv_s(kName, tag);
#else
    setenv(kName, tag, 1);
#endif
    return tag;
}

TempDir::TempDir(const std::string& fixedName) {
    path_ = fs::temp_directory_path() / ("qelkit-" + fixedName + "-" + runTag());
    // Only the parent process starts it empty and cleans up; the child of a
    // death test works in what the parent prepared.
    owner_ = !inDeathTestChild();
    std::error_code ec;
    if (owner_) fs::remove_all(path_, ec);
    fs::create_directories(path_, ec);
}

TempDir::~TempDir() {
    if (!owner_ || path_.empty()) return;
    // The error_code overload reports a failed removal without throwing, which would end the
    // program if it left a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return (path_ / name).string(); }

ScopedCurrentDir::ScopedCurrentDir(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
}

// A file that cannot be opened gives an empty string, just as an empty file does; the result alone
// does not tell the two apart.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The standard fixes the output sequence of mt19937, so a seed gives the same bytes on every
// platform. Each byte is the low eight bits of one output.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

std::string hex(const void* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

bool inDeathTestChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

#ifdef _WIN32
const int kFatalExitStatus = -1;
std::string asWrittenInTextMode(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
::testing::Matcher<const std::string&> fatalReportShows(const std::string&) { return ::testing::_; }
#else
const int kFatalExitStatus = 255;
std::string asWrittenInTextMode(const std::string& s) { return s; }
::testing::Matcher<const std::string&> fatalReportShows(const std::string& text) {
    return ::testing::HasSubstr(text);
}
#endif

// dir_ is declared before cwd_, so the directory exists before it becomes current, and the
// previous one is current again before this one is removed. Windows does not remove a directory
// that is current.
FatalReportTest::FatalReportTest()
    : dir_(std::string("death-") + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()),
      cwd_(dir_.path()) {}

std::string FatalReportTest::reportFile() const { return readFile(dir_.file("ERROR_TEMP.txt")); }

}  // namespace qeltest

#include "core/qelHeap.h"

namespace qeltest {

AllocationFailure::AllocationFailure(uint32_t nth, bool persistent) {
    qelkit::testhook::setAllocationFailure(nth, persistent);
}
AllocationFailure::~AllocationFailure() { qelkit::testhook::setAllocationFailure(0); }
bool AllocationFailure::fired() const { return qelkit::testhook::allocationFailed(); }

}  // namespace qeltest

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace qeltest {

// goingBack receives only an address, so sizes keeps the length that handedOut saw for it.
struct FreedSecretScan::State {
    std::vector<std::string> secrets;
    mutable std::mutex lock;
    std::unordered_map<void*, size_t> sizes;
    std::vector<std::string> found;
    size_t searched = 0;
    qelkit::testhook::HeapWatch watch{};
};

namespace {

void handedOut(void* context, void* block, size_t size) {
    auto* state = static_cast<FreedSecretScan::State*>(context);
    std::lock_guard<std::mutex> hold(state->lock);
    state->sizes[block] = size;
}

void goingBack(void* context, void* block) {
    auto* state = static_cast<FreedSecretScan::State*>(context);
    std::lock_guard<std::mutex> hold(state->lock);
    const auto it = state->sizes.find(block);
    if (it == state->sizes.end()) return;
    const auto* bytes = static_cast<const char*>(block);
    const size_t size = it->second;
    // The entry is dropped while the block is still held, because the heap may hand out the same
    // address again with another size.
    state->sizes.erase(it);
    ++state->searched;
    for (size_t i = 0; i < state->secrets.size(); ++i) {
        const std::string& secret = state->secrets[i];
        // Finds the first occurrence only, so a secret gives at most one line per block: "key" in
        // the 8 bytes "xxkeyxxx" is reported at offset 2.
        const char* at = std::search(bytes, bytes + size, secret.begin(), secret.end());
        if (at != bytes + size)
            state->found.push_back("secret " + std::to_string(i) + " in a freed block of " + std::to_string(size) +
                                   " bytes at offset " + std::to_string(at - bytes));
    }
}

}  // namespace

FreedSecretScan::FreedSecretScan(std::vector<std::string> secrets) : state_(new State) {
    state_->secrets = std::move(secrets);
    // The secrets and the context are in place before the hook is set, since callbacks may come
    // from then on. The destructor goes the other way: it unsets the hook, then deletes the
    // record.
    state_->watch = {handedOut, goingBack, state_};
    qelkit::testhook::setHeapWatch(&state_->watch);
}

FreedSecretScan::~FreedSecretScan() {
    qelkit::testhook::setHeapWatch(nullptr);
    delete state_;
}

std::vector<std::string> FreedSecretScan::leftBehind() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->found;
}

size_t FreedSecretScan::blocksSearched() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->searched;
}

bool largeTestsEnabled() {
    const char* v = std::getenv("QELKIT_LARGE_TESTS");
    return v != nullptr && v[0] == '1';
}

}  // namespace qeltest
