// The growable string: edits at byte positions, checked against std::string.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "qeltest.h"

namespace {

// Text, terminator, length and position agree, and the text is expected.
::testing::AssertionResult holds(const QEL_STRING* s, const std::string& expected) {
    // The length is compared first, so the memcmp that follows reads no more bytes than both texts
    // have.
    const uint32_t n = qelStringSize(s);
    if (n != expected.size())
        return ::testing::AssertionFailure() << "length " << n << ", expected " << expected.size();
    // The byte at index n must be the terminator. Comparing by length and then looking at that one
    // byte also catches text that is right but left unterminated.
    if (std::memcmp(qelStringPointer(s), expected.data(), n) != 0 || qelStringPointer(s)[n] != 0)
        return ::testing::AssertionFailure() << "text \"" << std::string(qelStringPointer(s), n)
                                             << "\", expected \"" << expected << "\"";
    // A new string has written nothing yet: its position is still 0.
    const uint32_t at = qelMemoryStreamGetSeekPoint(s->mStream);
    // The stream's position stands just past the terminator, so "abc" has length 3 and position 4.
    // An emptied string that was written to has position 1, while a new one may still be at 0;
    // both count as empty.
    if (at != n + 1 && !(n == 0 && at == 0))
        return ::testing::AssertionFailure() << "position " << qelMemoryStreamGetSeekPoint(s->mStream);
    return ::testing::AssertionSuccess();
}

struct StringDeleter {
    // qelFreeString takes the address of the caller's pointer and clears it on success. Here that
    // is the deleter's own parameter, which is enough because unique_ptr gives up its pointer
    // itself. unique_ptr does not call the deleter for null, so a failed allocation needs no check
    // here.
    void operator()(QEL_STRING* s) const { qelFreeString(&s); }
};
using StringPtr = std::unique_ptr<QEL_STRING, StringDeleter>;

// Builds the starting string for a test. The checks are EXPECT ones because the ASSERT macros
// return without a value, which a function returning a StringPtr cannot do. The size passed to the
// copy leaves out the terminator.
StringPtr make(const std::string& text, uint32_t capacity = 4) {
    StringPtr s(qelAllocString(capacity));
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(qelStringCopy(s.get(), text.c_str(), uint32_t(text.size())), eqelSucceeded);
    return s;
}

TEST(String, CopyConcatenateAndGetBuffer) {
    // A capacity of 0 must still give a string that takes text.
    StringPtr s = make("abc", 0);
    ASSERT_EQ(qelStringConcatenate(s.get(), "de", 2), eqelSucceeded);
    EXPECT_TRUE(holds(s.get(), "abcde"));
    EXPECT_EQ(qelStringNum(s.get()), 5u);
    char out[6];
    // The buffer size counts the terminator: "abcde" needs 6 bytes, so 6 succeeds and 5 is refused
    // below instead of giving a shortened text.
    EXPECT_EQ(qelStringGetBuffer(s.get(), out, 6), eqelSucceeded);
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(qelStringGetBuffer(s.get(), out, 5), eqelFailed);
    EXPECT_EQ(qelStringGetBuffer(nullptr, out, 6), eqelFailed);

    // A copy replaces everything, and an empty copy leaves a usable string.
    ASSERT_EQ(qelStringCopy(s.get(), "", 0), eqelSucceeded);
    EXPECT_TRUE(holds(s.get(), ""));
    // The added text has to start over the old terminator at byte 0. If it were written after it,
    // the string would read as empty.
    ASSERT_EQ(qelStringConcatenate(s.get(), "ab", 2), eqelSucceeded);
    EXPECT_TRUE(holds(s.get(), "ab"));

    // Only the length given is taken: the string writes its own terminator.
    ASSERT_EQ(qelStringConcatenate(s.get(), "xyz", 1), eqelSucceeded);
    EXPECT_TRUE(holds(s.get(), "abx"));

    // A fresh string is empty and terminated.
    StringPtr fresh(qelAllocString(8));
    EXPECT_EQ(qelStringSize(fresh.get()), 0u);
    // One byte is enough for an empty string, since only the terminator is copied.
    EXPECT_EQ(qelStringGetBuffer(fresh.get(), out, 1), eqelSucceeded);
    EXPECT_STREQ(out, "");
}

TEST(String, InsertEraseReplace) {
    // One edit and its outcome. For an insert, a is the position and b is unused; for an erase, a
    // is the position and b a count; for a replace, a is the start and b the end, which is not
    // included. So replacing 1 to 3 in "abcde" takes out "bc" and gives "aXYde".
    struct Case {
        const char* start;
        char op;  // i insert, e erase, r replace
        uint32_t a, b;
        const char* text;
        QEL_RESULT result;
        const char* after;
    };
    // The rows sit on both sides of each limit. Erasing 2 bytes at 3 ends at 5, the length, and
    // succeeds; 3 bytes at 3 would end at 6 and is refused. Erasing 0xFFFFFFFF bytes at 1 is
    // refused as well, although that sum wraps to 0 in 32 bits, so a plain 32-bit comparison of
    // the end would let it through.
    const Case cases[] = {
        {"abc", 'i', 1, 0, "xy", eqelSucceeded, "axybc"},
        {"abc", 'i', 0, 0, "xy", eqelSucceeded, "xyabc"},
        {"abc", 'i', 3, 0, "xy", eqelSucceeded, "abcxy"},
        {"abc", 'i', 4, 0, "xy", eqelSucceeded, "abcxy"},  // length + 1 appends too
        {"abc", 'i', 5, 0, "xy", eqelArgumentError, "abc"},
        {"abc", 'i', 1, 0, "", eqelOutOfRange, "abc"},
        {"abcde", 'e', 1, 2, nullptr, eqelSucceeded, "ade"},
        {"abcde", 'e', 3, 2, nullptr, eqelSucceeded, "abc"},
        {"abcde", 'e', 0, 5, nullptr, eqelSucceeded, ""},
        {"abcde", 'e', 2, 0, nullptr, eqelSucceeded, "abcde"},
        // Reaching past the end changes nothing.
        {"abcde", 'e', 3, 3, nullptr, eqelOutOfRange, "abcde"},
        {"abcde", 'e', 6, 0, nullptr, eqelOutOfRange, "abcde"},
        {"abcde", 'e', 1, 0xFFFFFFFFu, nullptr, eqelOutOfRange, "abcde"},
        {"abcde", 'r', 1, 3, "XY", eqelSucceeded, "aXYde"},
        {"abcde", 'r', 0, 5, "Z", eqelSucceeded, "Z"},
        {"abcde", 'r', 2, 2, "--", eqelSucceeded, "ab--cde"},
        {"abcde", 'r', 3, 1, "XY", eqelOutOfRange, "abcde"},  // end before start
        {"abcde", 'r', 1, 9, "XY", eqelOutOfRange, "abcde"},
        // An empty replacement still erases; the result is the insert's.
        {"abcde", 'r', 1, 3, "", eqelOutOfRange, "ade"},
        {"abcde", 'r', 0, 5, "", eqelOutOfRange, ""},
        {"abcde", 'r', 2, 2, "", eqelOutOfRange, "abcde"},
        {"abcde", 'r', 4, 2, "", eqelOutOfRange, "abcde"},
        {"abcde", 'r', 1, 6, "", eqelOutOfRange, "abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.op + " " + std::to_string(c.a) + "," +
                     std::to_string(c.b));
        // Each row gets a new string, so a failing row cannot disturb the next ones.
        StringPtr s = make(c.start);
        const uint32_t n = c.text ? uint32_t(std::strlen(c.text)) : 0;
        // No row expects eqelFailed, so a row whose letter has no case below fails instead of
        // passing unnoticed.
        QEL_RESULT r = eqelFailed;
        switch (c.op) {
            case 'i': r = qelStringInsert(s.get(), c.a, c.text, n); break;
            case 'e': r = qelStringErase(s.get(), c.a, c.b); break;
            case 'r': r = qelStringReplace(s.get(), c.a, c.b, c.text, n); break;
        }
        EXPECT_EQ(r, c.result);
        // The text is checked for refused calls too, which shows whether a call that reports an
        // error has changed anything.
        EXPECT_TRUE(holds(s.get(), c.after));
    }
}

// A text taken from the string itself is what it was before the call, also
// when the block moves as it grows (a tight block) or the copy overlaps the
// place it goes to (a roomy one).
TEST(String, OwnTextAsTheSource) {
    const std::string initial = "abcdefgh";
    struct Piece {
        const char* name;
        uint32_t at, length;
    };
    // For the insert at 2, "start" lies across the insertion point, "middle" begins on it, and
    // "end" lies wholly in the part that has to move up. "whole" makes source and string the same
    // bytes.
    const Piece pieces[] = {{"start", 0, 3}, {"middle", 2, 3}, {"end", 5, 3}, {"whole", 0, 8}};
    // The same edit twice: run does it on the library's string, model on std::string. Both are
    // plain function pointers, so the lambdas can capture nothing and their positions are written
    // into their bodies. Those positions fit only the 8-byte initial text; a change to its length
    // means changing them as well.
    struct Op {
        const char* name;
        QEL_RESULT (*run)(QEL_STRING*, const char*, uint32_t);
        std::string (*model)(const std::string&, const std::string&);
    };
    // Inserting "start" at 2 must give "ab" + "abc" + "cdefgh", that is "ababccdefgh". Replacing 1
    // to 3 with "middle" must give "a" + "cde" + "defgh", although the "c" of the source is among
    // the bytes being replaced.
    const Op ops[] = {
        {"copy", [](QEL_STRING* s, const char* t, uint32_t n) { return qelStringCopy(s, t, n); },
         [](const std::string&, const std::string& t) { return t; }},
        {"concatenate", [](QEL_STRING* s, const char* t, uint32_t n) { return qelStringConcatenate(s, t, n); },
         [](const std::string& old, const std::string& t) { return old + t; }},
        {"insert at 2", [](QEL_STRING* s, const char* t, uint32_t n) { return qelStringInsert(s, 2, t, n); },
         [](const std::string& old, const std::string& t) { return old.substr(0, 2) + t + old.substr(2); }},
        {"insert at the end", [](QEL_STRING* s, const char* t, uint32_t n) { return qelStringInsert(s, 8, t, n); },
         [](const std::string& old, const std::string& t) { return old + t; }},
        {"replace 1 to 3", [](QEL_STRING* s, const char* t, uint32_t n) { return qelStringReplace(s, 1, 3, t, n); },
         [](const std::string& old, const std::string& t) { return old.substr(0, 1) + t + old.substr(3); }},
        {"replace 4 to 8", [](QEL_STRING* s, const char* t, uint32_t n) { return qelStringReplace(s, 4, 8, t, n); },
         [](const std::string& old, const std::string& t) { return old.substr(0, 4) + t; }},
        {"replace all", [](QEL_STRING* s, const char* t, uint32_t n) { return qelStringReplace(s, 0, 8, t, n); },
         [](const std::string&, const std::string& t) { return t; }},
    };
    for (const uint32_t capacity : {8u, 100u})
        for (const Op& op : ops)
            for (const Piece& piece : pieces) {
                SCOPED_TRACE(std::string(op.name) + ", " + piece.name + ", capacity " + std::to_string(capacity));
                StringPtr s(qelAllocString(capacity));
                ASSERT_EQ(qelStringCopy(s.get(), initial.data(), 8), eqelSucceeded);
                // The source pointer is taken just before the call and not used again, because the
                // edit may move the block it points into.
                const QEL_RESULT r = op.run(s.get(), qelStringPointer(s.get()) + piece.at, piece.length);
                EXPECT_EQ(r, eqelSucceeded);
                // The expected text is computed from the constant initial, not from the string,
                // whose bytes have changed by now.
                EXPECT_TRUE(holds(s.get(), op.model(initial, initial.substr(piece.at, piece.length))));
            }
}

// Random edits beside std::string, checked after every step; the small
// capacity makes the block grow many times on the way.
TEST(String, RandomEditsAgainstStdString) {
    // The fixed seed gives the same edits on each run, so a step number in a failure message can
    // be reached again.
    std::mt19937 rng(20261222);
    StringPtr s(qelAllocString(1));
    std::string model;
    auto randomText = [&](size_t max) {
        // The length is 1 to max, never 0: an empty insert or replacement returns eqelOutOfRange,
        // which the success checks below do not allow for.
        std::string t(1 + rng() % max, ' ');
        for (char& ch : t) ch = char(1 + rng() % 255);  // any byte but the terminator
        return t;
    };
    for (int step = 0; step < 20000; ++step) {
        // Every hundredth step, beginning with step 0, may use up to 300 bytes, the others up to
        // 12, so both small and large growth occur.
        const std::string t = randomText(step % 100 == 0 ? 300 : 12);
        const uint32_t len = uint32_t(model.size());
        // The position runs from 0 to len + 1, one past the last valid one. An insert there
        // appends, while an erase or a replace there must fail.
        const uint32_t pos = uint32_t(rng() % (len + 2));
        switch (rng() % 6) {
            case 0:
                // A copy discards the whole text, so it is done on about one step in 120, which
                // lets the string grow long in between.
                if (rng() % 20 == 0) {
                    ASSERT_EQ(qelStringCopy(s.get(), t.data(), uint32_t(t.size())), eqelSucceeded);
                    model = t;
                }
                break;
            case 1:
                ASSERT_EQ(qelStringConcatenate(s.get(), t.data(), uint32_t(t.size())), eqelSucceeded);
                model += t;
                break;
            case 2:
                ASSERT_EQ(qelStringInsert(s.get(), pos, t.data(), uint32_t(t.size())), eqelSucceeded);
                // std::string::insert throws for a position beyond its size, so len + 1 is brought
                // down to len, where the library also puts the text.
                model.insert(std::min<size_t>(pos, len), t);
                break;
            case 3:
            case 4: {
                const uint32_t count = uint32_t(rng() % 16);
                const QEL_RESULT r = qelStringErase(s.get(), pos, count);
                // The start counts even when nothing is to be erased: with length 5, position 6
                // and count 0 the sum is 6, and the call must be refused.
                if (uint64_t(pos) + count <= len) {
                    ASSERT_EQ(r, eqelSucceeded);
                    model.erase(pos, count);
                } else {
                    ASSERT_EQ(r, eqelOutOfRange);
                }
                break;
            }
            case 5: {
                // The end is 0 to 7 bytes after the start, so a reversed range does not occur
                // here; the table test above covers that. As end is at least pos, end <= len also
                // keeps pos within the range std::string::replace accepts.
                const uint32_t end = pos + uint32_t(rng() % 8);
                const QEL_RESULT r = qelStringReplace(s.get(), pos, end, t.data(), uint32_t(t.size()));
                if (end <= len) {
                    ASSERT_EQ(r, eqelSucceeded);
                    model.replace(pos, end - pos, t);
                } else {
                    ASSERT_EQ(r, eqelOutOfRange);
                }
                break;
            }
        }
        // This runs after refused edits too, where the model was left alone. It stops at the first
        // difference, since the later steps would only carry it on.
        ASSERT_TRUE(holds(s.get(), model)) << "step " << step;
    }
}

// With every allocation failing in turn, a change either happens or leaves
// the text as it was; nothing leaks.
TEST(String, AllocationFailure) {
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_STRING* s = qelAllocString(4);
        // Whichever allocation failed, the caller must get null and not a half-built string.
        if (failure.fired()) {
            EXPECT_EQ(s, nullptr);
            return;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(qelFreeString(&s), eqelSucceeded);
        EXPECT_EQ(s, nullptr);
    });
    // Far larger than the capacity of 4 used below, so each of the four operations has to enlarge
    // the block.
    const std::string big(100000, 'q');
    struct Op {
        const char* name;
        QEL_RESULT (*run)(QEL_STRING*, const std::string&);
        std::string (*model)(const std::string&);
    };
    const Op ops[] = {
        {"copy", [](QEL_STRING* s, const std::string& b) { return qelStringCopy(s, b.data(), uint32_t(b.size())); },
         [](const std::string&) { return std::string(100000, 'q'); }},
        {"concatenate",
         [](QEL_STRING* s, const std::string& b) { return qelStringConcatenate(s, b.data(), uint32_t(b.size())); },
         [](const std::string& old) { return old + std::string(100000, 'q'); }},
        {"insert",
         [](QEL_STRING* s, const std::string& b) { return qelStringInsert(s, 2, b.data(), uint32_t(b.size())); },
         [](const std::string& old) { return old.substr(0, 2) + std::string(100000, 'q') + old.substr(2); }},
        {"replace",
         [](QEL_STRING* s, const std::string& b) { return qelStringReplace(s, 1, 3, b.data(), uint32_t(b.size())); },
         [](const std::string& old) { return old.substr(0, 1) + std::string(100000, 'q') + old.substr(3); }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            StringPtr s(qelAllocString(4));
            // The set-up allocates too, so the failure may strike before the operation under test.
            // The null check comes first and keeps the copy from being called without a string.
            if (s == nullptr || qelStringCopy(s.get(), "abcdef", 6) != eqelSucceeded) {
                EXPECT_TRUE(failure.fired());  // the set-up met it
                return;
            }
            const QEL_RESULT r = op.run(s.get(), big);
            if (failure.fired()) {
                EXPECT_EQ(r, eqelFailed);
                // The whole edit must be undone or not begun. A replace that erased first and then
                // failed to grow would leave "adef" here.
                EXPECT_TRUE(holds(s.get(), "abcdef"));
            } else {
                EXPECT_EQ(r, eqelSucceeded);
                EXPECT_TRUE(holds(s.get(), op.model("abcdef")));
            }
        });
    }
}

TEST(String, FreeRefusesWhatIsNoString) {
    EXPECT_EQ(qelFreeString(nullptr), eqelArgumentError);
    QEL_STRING* none = nullptr;
    EXPECT_EQ(qelFreeString(&none), eqelArgumentError);
    // This one lives on the stack with a null pointer inside, so it has to be refused before any
    // attempt to release it.
    QEL_STRING hollow = {nullptr, 0};
    QEL_STRING* p = &hollow;
    EXPECT_EQ(qelFreeString(&p), eqelArgumentError);
    // A refusal leaves the caller's pointer alone, whereas a successful free sets it to null.
    EXPECT_EQ(p, &hollow);
}

}  // namespace
