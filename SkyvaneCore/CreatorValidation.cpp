/*
 * Reduces the evidence from a Whatnot page to one verdict, with unverified whenever it settles
 * nothing.
 */
#include "CreatorValidation.h"

namespace skyvane {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

CreatorValidation whatnotVerdict(const WhatnotPageEvidence& evidence, const Creator& creator) {
    if (evidence.challenge)
        return CreatorValidation::unverified;
    if (evidence.notFound == true)
        return CreatorValidation::notFound;
    // A loaded profile counts only if it is the creator's own; lowering both sides lets "Shop"
    // match "shop".
    if (evidence.profileLoaded && lower(evidence.profileHandle) == lower(creator.handle))
        return CreatorValidation::found;
    return CreatorValidation::unverified;
}

} // namespace skyvane
