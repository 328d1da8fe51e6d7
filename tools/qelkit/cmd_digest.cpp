// hash and hmac: digests of files in the coreutils *sum format, and the
// verification of such lists with the messages and statuses of those tools,
// so that scripts written for one work with the other.
#include <CLI/CLI.hpp>
#include <qelkit/qelkit.h>

#include <cstring>
#include <memory>

#include "cli.h"

namespace qelkit_cli {
namespace {

// One digest of the library behind a uniform face.
struct Algorithm {
    const char* name;  // as the tool takes it: md5, sha256 ...
    const char* tag;   // as the BSD-style list lines name it: MD5, SHA256 ...
    uint32_t id;       // the library's identifier (HMAC)
    uint32_t size;     // digest bytes
    // Each of these takes only a context that the alloc of the same Algorithm returned; mixing two
    // entries would cast it to the wrong type.
    void* (*alloc)();
    void (*load)(void*, const void*, uint32_t);
    QEL_RESULT (*finalHex)(void*, char*, uint32_t);
    void (*release)(void*);
};

// The library functions are template arguments, not parameters, so the lambdas capture nothing and
// convert to the plain function pointers that Algorithm holds.
template <class T, T* (QELAPI* Alloc)(void), void(QELAPI* Load)(T*, const void*, uint32_t),
          QEL_RESULT(QELAPI* FinalStr)(T*, char*, uint32_t), QEL_RESULT(QELAPI* Free)(T**)>
Algorithm make(const char* name, const char* tag, uint32_t id, uint32_t size) {
    return Algorithm{name,
                     tag,
                     id,
                     size,
                     [] { return static_cast<void*>(Alloc()); },
                     [](void* c, const void* p, uint32_t n) { Load(static_cast<T*>(c), p, n); },
                     [](void* c, char* t, uint32_t n) { return FinalStr(static_cast<T*>(c), t, n); },
                     [](void* c) {
                         T* t = static_cast<T*>(c);
                         Free(&t);
                     }};
}

const std::vector<Algorithm>& algorithms() {
    // Built on the first call and kept until the program ends, so the references handed out by
    // findAlgorithm stay good. The sizes matter to parseListLine, which expects exactly twice as
    // many hex digits.
    static const std::vector<Algorithm> list = {
        make<QEL_MD5, qelAllocMD5, qelMD5Load, qelMD5FinalDigestStr, qelFreeMD5>(
            "md5", "MD5", eqelSecureHashMD5, 16),
        make<QEL_SHA1, qelAllocSHA1, qelSHA1Load, qelSHA1FinalDigestStr, qelFreeSHA1>(
            "sha1", "SHA1", eqelSecureHashSHA1, 20),
        make<QEL_SHA256, qelAllocSHA256, qelSHA256Load, qelSHA256FinalDigestStr, qelFreeSHA256>(
            "sha256", "SHA256", eqelSecureHashSHA256, 32),
        make<QEL_SHA384, qelAllocSHA384, qelSHA384Load, qelSHA384FinalDigestStr, qelFreeSHA384>(
            "sha384", "SHA384", eqelSecureHashSHA384, 48),
        make<QEL_SHA512, qelAllocSHA512, qelSHA512Load, qelSHA512FinalDigestStr, qelFreeSHA512>(
            "sha512", "SHA512", eqelSecureHashSHA512, 64),
        make<QEL_MD4, qelAllocMD4, qelMD4Load, qelMD4FinalDigestStr, qelFreeMD4>(
            "md4", "MD4", eqelSecureHashMD4, 16),
        make<QEL_MD2, qelAllocMD2, qelMD2Load, qelMD2FinalDigestStr, qelFreeMD2>(
            "md2", "MD2", eqelSecureHashMD2, 16),
    };
    return list;
}

// Exact, case-sensitive match. Nothing is returned after the loop, so fail must leave by throwing.
const Algorithm& findAlgorithm(const std::string& name) {
    for (const auto& a : algorithms())
        if (name == a.name) return a;
    fail(kUsage, "unknown algorithm '" + name + "'");
}

std::vector<std::string> algorithmNames() {
    std::vector<std::string> names;
    for (const auto& a : algorithms()) names.push_back(a.name);
    return names;
}


// Feeds a whole input to load in large pieces, with progress.
template <class Load>
void pump(const Common& common, Input& in, Load load) {
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
    Progress progress(common, in.name(), in.size());
    // A read of zero bytes is the end, so an empty input never calls load and its digest is that
    // of no data.
    for (size_t n; (n = in.read(buf.get(), kPiece)) != 0;) {
        load(buf.get(), static_cast<uint32_t>(n));
        progress.add(n);
    }
    progress.done();
}

// A file name in a message as the coreutils tools show it in the C locale:
// as it is when nothing in it means anything to a shell, else in single
// quotes, with control and non-ASCII bytes as $'\n' or $'\377' pieces, so
// that no name can pass for another or break the line.
std::string quoteName(const std::string& name) {
    // Position counts as well as the byte: # and ~ mean something to a shell only at the start, so
    // "~a" is quoted and "a~" is not, and a brace counts only when it is the whole name.
    auto special = [&](size_t i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c >= 0x7f) return true;
        if (std::strchr(" !\"$&'()*;<=>?[\\]^`|", c) != nullptr) return true;
        if ((c == '#' || c == '~') && i == 0) return true;
        if ((c == '{' || c == '}') && name.size() == 1) return true;
        return false;
    };
    bool needed = name.empty();
    bool onlyQuotesAndPrintable = true;  // then double quotes read better
    bool singleQuote = false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (special(i)) needed = true;
        if (c == '\'') singleQuote = true;
        // The bytes that may stand between double quotes unchanged. The list leaves out $, the
        // backquote, the backslash and the double quote, which keep a meaning there, so one of
        // them forces the single-quoted form.
        bool plain = std::isalnum(c) || std::strchr("%+,-./:]_ '", c) != nullptr;
        if (!plain) onlyQuotesAndPrintable = false;
    }
    if (!needed) return name;
    // The name it's becomes "it's" here, while it's$ goes on to the loop below and becomes
    // 'it'\''s$'.
    if (singleQuote && onlyQuotesAndPrintable) return "\"" + name + "\"";
    std::string out = "'";
    bool inEscape = false;
    for (unsigned char c : name) {
        const char* esc = nullptr;
        // Room for a backslash, three octal digits and the NUL; the largest byte, 255, gives \377.
        // esc may point here, so it is used up before this pass of the loop ends.
        char octal[5];
        switch (c) {
            case '\a': esc = "\\a"; break;
            case '\b': esc = "\\b"; break;
            case '\f': esc = "\\f"; break;
            case '\n': esc = "\\n"; break;
            case '\r': esc = "\\r"; break;
            case '\t': esc = "\\t"; break;
            case '\v': esc = "\\v"; break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    std::snprintf(octal, sizeof octal, "\\%03o", c);
                    esc = octal;
                }
        }
        if (esc != nullptr) {
            // Closes the plain quotes and opens a $' piece, which neighbouring escapes share. A
            // name of a, newline, b grows as 'a, then 'a'$'\n, then 'a'$'\n''b, and the return
            // adds the last quote.
            if (!inEscape) out += "'$'";
            inEscape = true;
            out += esc;
            continue;
        }
        if (inEscape) {
            out += "''";
            inEscape = false;
        }
        if (c == '\'')
            out += "'\\''";
        else
            out += static_cast<char>(c);
    }
    // The same quote ends a plain piece or a $' piece, so a name that ends in an escape needs
    // nothing more.
    return out + "'";
}

// A failure's message with the file's name quoted as above.
std::string quotedMessage(const Failure& f, const std::string& path) {
    // The prefix is replaced only when the message really begins with it; other messages pass
    // unchanged. With path "a b", the message "a b: text" becomes "'a b': text".
    const std::string raw = (path == "-" ? std::string("standard input") : path) + ": ";
    if (f.message.compare(0, raw.size(), raw) == 0) return quoteName(path == "-" ? "-" : path) + ": " + f.message.substr(raw.size());
    return f.message;
}

std::string digestOf(const Common& common, const Algorithm& a, Input& in) {
    void* ctx = a.alloc();
    if (ctx == nullptr) fail(kIo, "out of memory");
    // Takes ownership before pump runs, so the context is released also when reading throws.
    std::unique_ptr<void, void (*)(void*)> guard(ctx, a.release);
    pump(common, in, [&](const void* p, uint32_t n) { a.load(ctx, p, n); });
    // The longest digest in the list has 64 bytes: 128 hex digits and the NUL make 129.
    char text[129];
    a.finalHex(ctx, text, sizeof text);
    return text;
}

// Names on list lines and in check results: a name that would break the
// line (or, on list lines, read back differently) is written with \\, \n
// and \r, and its line starts with a backslash.
void printName(const std::string& name, bool escape) {
    if (!escape) {
        std::fwrite(name.data(), 1, name.size(), stdout);
        return;
    }
    for (char c : name) {
        if (c == '\\')
            std::fputs("\\\\", stdout);
        else if (c == '\n')
            std::fputs("\\n", stdout);
        else if (c == '\r')
            std::fputs("\\r", stdout);
        else
            std::putchar(c);
    }
}

struct HashOptions {
    std::string algorithm = "sha256";
    bool check = false, tag = false, binary = false, text = false, zero = false;
    bool quiet = false, status = false, warn = false, strict = false, ignoreMissing = false;
};

void printSum(const HashOptions& o, const Algorithm& a, const std::string& hex, const std::string& name) {
    // With --zero a NUL ends the record, so a newline in a name can stay raw. Otherwise the name
    // a\b gives a line that starts with a backslash and ends in a\\b, which parseListLine turns
    // back.
    bool escape = !o.zero && name.find_first_of("\\\n\r") != std::string::npos;
    if (escape) std::putchar('\\');
    if (o.tag) {
        std::printf("%s (", a.tag);
        printName(name, escape);
        std::printf(") = %s", hex.c_str());
    } else {
        std::printf("%s %c", hex.c_str(), o.binary ? '*' : ' ');
        printName(name, escape);
    }
    std::putchar(o.zero ? '\0' : '\n');
}

// Lines of an input one at a time, so that a list of any length is checked
// in constant memory.
class LineReader {
public:
    explicit LineReader(Input& in) : in_(in) {}
    // Gives the next line with its newline still on it, so true always comes with at least one
    // character. The bytes of buf_ from pos_ on are those not yet given out; as the reader takes
    // more than it hands out, nothing else may read the same Input meanwhile.
    bool next(std::string& line) {
        line.clear();
        for (;;) {
            size_t nl = buf_.find('\n', pos_);
            if (nl != std::string::npos) {
                line.append(buf_, pos_, nl + 1 - pos_);
                pos_ = nl + 1;
                return true;
            }
            // The unfinished rest moves to line before the buffer is refilled, so a line may span
            // pieces: "ab" at the end of one and "c\n" at the start of the next give "abc\n".
            line.append(buf_, pos_, std::string::npos);
            buf_.resize(65536);
            buf_.resize(in_.read(buf_.data(), buf_.size()));
            pos_ = 0;
            // A last line without a newline is handed out once; the call after that finds nothing
            // and returns false.
            if (buf_.empty()) return !line.empty();
        }
    }

private:
    Input& in_;
    std::string buf_;
    size_t pos_ = 0;
};

bool isWhite(char c) { return c == ' ' || c == '\t'; }

// The reverse of printName's escaping. It goes once from the left, so an escaped backslash
// followed by n gives a backslash and n, not a newline. s changes only on success.
bool unescape(std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\0') return false;
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return false;
        if (s[i] == 'n')
            out += '\n';
        else if (s[i] == 'r')
            out += '\r';
        else if (s[i] == '\\')
            out += '\\';
        else
            return false;
    }
    s.swap(out);
    return true;
}

// from must not exceed s.size(), or the unsigned difference wraps round; from equal to the size is
// allowed.
bool exactHex(const std::string& s, size_t from, size_t digits) {
    if (s.size() - from != digits) return false;
    for (size_t i = from; i < s.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// The sum tools also take "HEX NAME" with one space (the reversed BSD form)
// as long as no list line so far was in their own two-character form; the
// choice holds for the whole run.
int reversedForm = -1;

// One list line: "HEX  NAME", "HEX *NAME", "HEX NAME" or "TAG (NAME) = HEX",
// each with an optional leading backslash for an escaped name. Only the
// tag of the chosen algorithm counts.
bool parseListLine(const std::string& s, const Algorithm& a, std::string& hex, std::string& name) {
    size_t i = 0;
    while (i < s.size() && isWhite(s[i])) ++i;
    bool escaped = i < s.size() && s[i] == '\\';
    if (escaped) ++i;
    const size_t tagLen = std::strlen(a.tag);
    const size_t digits = 2 * a.size;
    // A line that starts with the tag is never tried as a HEX line. No digest is lost that way,
    // because the tags begin with M or S, which are not hex digits.
    if (s.compare(i, tagLen, a.tag) == 0) {
        i += tagLen;
        if (i < s.size() && s[i] == ' ') ++i;
        if (i >= s.size() || s[i] != '(') return false;
        ++i;
        // The last parenthesis ends the name, as the name may hold some itself: "MD5 (a(1)) = ..."
        // gives a(1). The digest after it can't contain one.
        size_t close = s.rfind(')');
        if (close == std::string::npos || close < i) return false;
        name = s.substr(i, close - i);
        if (escaped && !unescape(name)) return false;
        size_t j = close + 1;
        while (j < s.size() && isWhite(s[j])) ++j;
        if (j >= s.size() || s[j] != '=') return false;
        ++j;
        while (j < s.size() && isWhite(s[j])) ++j;
        if (!exactHex(s, j, digits)) return false;
        hex = s.substr(j);
        return true;
    }
    // At least the digits, one separator and one character of a name must be left, 34 characters
    // for MD5. This keeps the s[i] reads below in range.
    if (s.size() - i < digits + 2 + (i < s.size() && s[i] == '\\')) return false;
    hex = s.substr(i, digits);
    i += digits;
    if (!isWhite(s[i])) return false;
    if (!exactHex(hex, 0, digits)) return false;
    ++i;
    // i now stands behind the first separator. A space or star with more behind it can be the
    // second character of the two-character form; anything else means the reversed form.
    // reversedForm is -1 while undecided, 0 once a two-character line was seen and 1 once a
    // reversed one was.
    if (s.size() - i == 1 || (s[i] != ' ' && s[i] != '*')) {
        if (reversedForm == 0) return false;
        reversedForm = 1;
    } else if (reversedForm != 1) {
        // Once the reversed form is set this branch is skipped and the space or star stays in the
        // name: "HEX *a" then names the file *a.
        reversedForm = 0;
        ++i;
    }
    name = s.substr(i);
    return !escaped || unescape(name);
}

std::string plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One list checked as the sum tools check it; false when anything failed.
bool checkList(const Common& common, const HashOptions& o, const Algorithm& a, const std::string& list) {
    // A bad line, an unreadable file or a mismatch is counted and the loop goes on; the counts
    // decide the closing warnings and the result. Only a failure of the list itself ends the check
    // early.
    const bool fromStdin = list == "-";
    const std::string listName = quoteName(fromStdin ? "standard input" : list);
    std::unique_ptr<Input> in;
    try {
        in = std::make_unique<Input>(list);
    } catch (const Failure& f) {
        warn(quotedMessage(f, list));
        return false;
    }
    uint64_t misformatted = 0, unread = 0, mismatched = 0, lineNumber = 0;
    bool anyProper = false, anyMatched = false;
    LineReader lines(*in);
    try {
        for (std::string line; lines.next(line);) {
            ++lineNumber;
            // LineReader::next returns true only with a line that is not empty, so line[0] and
            // line.back() are valid here.
            if (line[0] == '#') continue;
            if (line.back() == '\n') line.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            std::string hex, name;
            // While the list itself comes from standard input, "-" can't also name a data file, so
            // such a line counts as misformatted.
            if (!parseListLine(line, a, hex, name) || (fromStdin && name == "-")) {
                ++misformatted;
                if (o.warn)
                    warn(listName + ": " + std::to_string(lineNumber) + ": improperly formatted " + a.tag +
                         " checksum line");
                continue;
            }
            anyProper = true;
            // Only a newline asks for escaping here, unlike in printSum: a result has to stay on
            // one line, but a name such as a\b is printed as it is.
            const bool escape = !o.status && name.find('\n') != std::string::npos;
            std::string actual;
            bool missing = false;
            try {
                Input file(name);
                actual = digestOf(common, a, file);
            } catch (const Failure& f) {
                FileInfo info;
                // A file is skipped only if the option is set, statPath gives false and the
                // message tells of a missing file; one that exists but can't be read still counts
                // as unread.
                missing = o.ignoreMissing && !statPath(name, info) && f.message.find("No such file") != std::string::npos;
                if (!missing) warn(quotedMessage(f, name));
            }
            if (missing) continue;
            // Empty means that the digest was never finished, as a finished one has at least 32
            // characters.
            if (actual.empty()) {
                ++unread;
                if (!o.status) {
                    if (escape) std::putchar('\\');
                    printName(name, escape);
                    std::printf(": FAILED open or read\n");
                }
                continue;
            }
            bool ok = true;
            // parseListLine saw to it that hex has the digits of a whole digest. Only the list's
            // side is lowered, so the comparison counts on the library writing its digits in lower
            // case.
            for (size_t k = 0; k < hex.size(); ++k)
                ok &= std::tolower(static_cast<unsigned char>(hex[k])) == actual[k];
            if (ok)
                anyMatched = true;
            else
                ++mismatched;
            if (!o.status && (!ok || !o.quiet)) {
                if (escape) std::putchar('\\');
                printName(name, escape);
                std::printf(": %s\n", ok ? "OK" : "FAILED");
            }
        }
    } catch (const Failure& f) {
        warn(quotedMessage(f, fromStdin ? "standard input" : list));
        return false;
    }
    // Shown even with --status, and in place of the counts below.
    if (!anyProper) {
        warn(listName + ": no properly formatted checksum lines found");
    } else if (!o.status) {
        if (misformatted) warn("WARNING: " + plural(misformatted, "line is", "lines are") + " improperly formatted");
        if (unread) warn("WARNING: " + plural(unread, "listed file", "listed files") + " could not be read");
        if (mismatched)
            warn("WARNING: " + plural(mismatched, "computed checksum", "computed checksums") + " did NOT match");
        if (o.ignoreMissing && !anyMatched) warn(listName + ": no file was verified");
    }
    // One matching line beside two misformatted ones passes, unless --strict is set. With
    // --ignore-missing, a list whose files are all missing fails, since nothing matched.
    return anyProper && anyMatched && mismatched == 0 && unread == 0 && (!o.strict || misformatted == 0);
}

// The sum tools' rules for options that make no sense together.
void checkCombination(const HashOptions& o) {
    if (o.check) {
        if (o.tag) fail(kUsage, "the --tag option is meaningless when verifying checksums");
        if (o.binary || o.text) fail(kUsage, "the --binary and --text options are meaningless when verifying checksums");
        if (o.zero) fail(kUsage, "the --zero option is not supported when verifying checksums");
        return;
    }
    if (o.tag && o.text) fail(kUsage, "--tag does not support --text mode");
    // With several of them set, only the first in this order is named.
    const char* onlyCheck = o.ignoreMissing ? "--ignore-missing" : o.quiet ? "--quiet" : o.status ? "--status"
                          : o.warn ? "--warn" : o.strict ? "--strict" : nullptr;
    if (onlyCheck != nullptr) fail(kUsage, std::string("the ") + onlyCheck + " option is meaningful only when verifying checksums");
}

// Prints one line per file (standard input for none); a file that fails is
// reported and the rest go on. The status is that of the last failure.
template <class Line>
int eachFile(const std::vector<std::string>& files, Line line) {
    const std::vector<std::string> list = files.empty() ? std::vector<std::string>{"-"} : files;
    int result = kOk;
    for (const auto& f : list) {
        try {
            line(f);
        } catch (const Failure& e) {
            // The catch sits inside the loop so that the next file still gets its turn.
            warn(quotedMessage(e, f));
            result = e.status;
        }
    }
    return result;
}

}  // namespace

void addDigestCommands(CLI::App& app, Common& common) {
    // hash
    {
        auto* cmd = app.add_subcommand("hash", "Print or check message digests (coreutils *sum format)");
        // CLI11 keeps references to these objects and parses after this function has returned, so
        // they live on the heap; the final callback copies the shared pointers and so keeps them
        // alive. common is held by reference and must outlive the parsing.
        auto o = std::make_shared<HashOptions>();
        auto files = std::make_shared<std::vector<std::string>>();
        cmd->add_option("-a,--algorithm", o->algorithm, "Digest algorithm")
            ->check(CLI::IsMember(algorithmNames()))
            ->capture_default_str();
        cmd->add_flag("-c,--check", o->check, "Read digests from the FILEs (lists) and check them");
        cmd->add_flag("--tag", o->tag, "Write BSD-style lines: ALGORITHM (NAME) = DIGEST");
        cmd->add_flag("-b,--binary", o->binary, "Mark the lines as read in binary mode ('*' before the name)");
        cmd->add_flag("-t,--text", o->text, "Mark the lines as read in text mode (the default)");
        cmd->add_flag("-z,--zero", o->zero, "End each line with NUL, not newline, and leave names unescaped");
        // As in the sum tools, the last of these three wins.
        HashOptions* h = o.get();
        // Each flag sets all three members, so a later one clears what an earlier one set:
        // --status --quiet leaves only quiet. trigger_on_parse makes the callbacks run in
        // command-line order. h points into the object that the final callback keeps alive.
        auto verbosity = [h](bool quiet, bool status, bool warn) {
            return [=]() {
                h->quiet = quiet;
                h->status = status;
                h->warn = warn;
            };
        };
        cmd->add_flag_callback("--quiet,--ok-quiet", verbosity(true, false, false),
                               "With --check: do not print OK for each verified file")
            ->trigger_on_parse();
        cmd->add_flag_callback("--status", verbosity(false, true, false), "With --check: print nothing, the exit status tells")
            ->trigger_on_parse();
        cmd->add_flag_callback("-w,--warn", verbosity(false, false, true),
                               "With --check: warn about each improperly formatted line")
            ->trigger_on_parse();
        cmd->add_flag("--strict", o->strict, "With --check: fail on improperly formatted lines");
        cmd->add_flag("--ignore-missing", o->ignoreMissing, "With --check: skip listed files that do not exist");
        cmd->add_option("FILE", *files, "Files to digest, or lists with --check (- or none: standard input)");
        cmd->callback([=, &common] {
            checkCombination(*o);
            const Algorithm& a = findAlgorithm(o->algorithm);
            std::vector<std::string> list = files->empty() ? std::vector<std::string>{"-"} : *files;
            if (o->check) {
                bool ok = true;
                // With &= and not &&, every list is checked even after one has failed.
                for (const auto& l : list) ok &= checkList(common, *o, a, l);
                common.status = ok ? kOk : kCheckFailed;
                return;
            }
            common.status = eachFile(list, [&](const std::string& f) {
                Input in(f);
                // The digest is complete before printSum starts, so a file that fails while being
                // read leaves no partial line on standard output.
                printSum(*o, a, digestOf(common, a, in), f);
            });
        });
    }
    // hmac
    {
        auto* cmd = app.add_subcommand("hmac", "Print keyed digests (HMAC) of files");
        auto algo = std::make_shared<std::string>("sha256");
        auto keyFile = std::make_shared<std::string>();
        auto files = std::make_shared<std::vector<std::string>>();
        cmd->add_option("-a,--algorithm", *algo, "Digest algorithm")
            ->check(CLI::IsMember(algorithmNames()))
            ->capture_default_str();
        cmd->add_option("--key-file", *keyFile, "File holding the key")->required();
        cmd->add_option("FILE", *files, "Files to digest (- or none: standard input)");
        cmd->callback([=, &common] {
            const Algorithm& a = findAlgorithm(*algo);
            // No FILE also means standard input, as in eachFile. data stays null when standard
            // input is not among the files.
            bool readsStdin = files->empty();
            for (const auto& f : *files) readsStdin |= f == "-";
            std::unique_ptr<Input> data;
            if (readsStdin) data = std::make_unique<Input>("-");
            Secret key = readKeyFile(*keyFile, data.get());
            // Only the line form comes from these defaults; printSum gets the algorithm through a,
            // so the sha256 in here has no effect.
            HashOptions plain;
            common.status = eachFile(*files, [&](const std::string& f) {
                Input in(f);
                // A new context for each file, set up with the same key, so no digest depends on
                // the files before it.
                QEL_HMAC* h = qelAllocHMAC(a.id);
                if (h == nullptr) fail(kIo, "out of memory");
                std::unique_ptr<QEL_HMAC, void (*)(QEL_HMAC*)> guard(h, [](QEL_HMAC* p) { qelFreeHMAC(&p); });
                qelHMACInit(h, key.data(), key.size());
                pump(common, in, [&](const void* p, uint32_t n) { qelHMACLoad(h, p, n); });
                char text[129];
                qelHMACFinalDigestStr(h, text, sizeof text);
                printSum(plain, a, text, f);
            });
        });
    }
}

}  // namespace qelkit_cli
