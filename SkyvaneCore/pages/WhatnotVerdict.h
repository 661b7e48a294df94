#pragma once

#include "SkyvaneCore/model/Creator.h"
#include "SkyvaneCore/model/CreatorValidation.h"
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"

namespace skyvane {

// The verdict on a Whatnot profile page: challenge, then notFound, then the profile and its handle.
CreatorValidation whatnotVerdict(const WhatnotPageEvidence& evidence, const Creator& creator);

} // namespace skyvane
