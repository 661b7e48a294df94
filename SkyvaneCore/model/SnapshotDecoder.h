#pragma once

#include "SkyvaneCore/model/Snapshot.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace skyvane {

// Reads state.json as decodeSnapshot does: the same documents decode, to the same snapshot, and
// the same ones are refused with DecodeError (its text may differ). It reads the text in one
// pass, without building a JSON tree, and remembers the links that it found absolute in its last
// two decodes, since a file rewritten every few seconds mostly repeats them. Not thread-safe.
class SnapshotDecoder {
public:
    Snapshot decode(std::string_view bytes);

private:
    friend class SnapshotParser;
    bool absoluteUrl(const std::string& text);

    std::unordered_set<std::string> m_urls;         // accepted in this decode
    std::unordered_set<std::string> m_previousUrls; // accepted in the one before
    std::vector<char> m_nesting;                    // scratch for skipping unknown values
};

} // namespace skyvane
