/*
 * Sorts one page's evidence into found, notFound or unverified, the first match winning; a loaded
 * profile whose handle differs by more than ASCII case ends as unverified, not notFound.
 */
#include "SkyvaneCore/pages/WhatnotVerdict.h"

#include "SkyvaneCore/base/AsciiText.h"
namespace skyvane {

CreatorValidation whatnotVerdict(const WhatnotPageEvidence& evidence, const Creator& creator) {
    if (evidence.challenge)
        return CreatorValidation::unverified;
    if (evidence.notFound == true)
        return CreatorValidation::notFound;
    if (evidence.profileLoaded && asciiLower(evidence.profileHandle) == asciiLower(creator.handle))
        return CreatorValidation::found;
    return CreatorValidation::unverified;
}

} // namespace skyvane
