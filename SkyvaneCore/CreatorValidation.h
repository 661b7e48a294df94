#pragma once

#include "Creator.h"
#include "WhatnotPageEvidence.h"

#include <optional>
#include <string>

namespace skyvane {

// Whether a new creator's account exists: notFound only when the platform itself said so.
enum class CreatorValidation { found, notFound, unverified };

// The verdict on a Whatnot profile page: challenge, then notFound, then the profile and its handle.
CreatorValidation whatnotVerdict(const WhatnotPageEvidence& evidence, const Creator& creator);

} // namespace skyvane
