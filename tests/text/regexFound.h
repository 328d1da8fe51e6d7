// What a search found, as the regex tests compare and print it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace regextest {

inline const uint16_t* p16(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

struct Found {
    int32_t found;
    uint32_t start;
    uint32_t end;
    bool operator==(const Found& o) const {
        return found == o.found && (!found || (start == o.start && end == o.end));
    }
};
inline std::ostream& operator<<(std::ostream& os, const Found& f) {
    return f.found ? os << "[" << f.start << "," << f.end << ")" : os << "no match";
}

}  // namespace regextest
