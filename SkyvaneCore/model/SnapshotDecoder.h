#pragma once

#include "SkyvaneCore/model/Snapshot.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace skyvane {

// Reads state.json as decodeSnapshot does: the same documents decode, to the same snapshot, and
// the same ones are refused with DecodeError (its text may differ). It reads the text in one
// pass, without building a JSON tree, and remembers the links that it found absolute, since a file
// rewritten every few seconds mostly repeats them. Not thread-safe.
class SnapshotDecoder {
public:
    Snapshot decode(std::string_view bytes);

private:
    friend class SnapshotParser;
    bool absoluteUrl(const std::string& text);

    std::unordered_set<std::string> m_urls; // found absolute; bounded by the watchlist's size
    std::size_t m_creators = 0;             // in the last snapshot decoded
    std::vector<char> m_nesting;            // scratch for skipping unknown values
};

} // namespace skyvane
