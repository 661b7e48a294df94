#pragma once

namespace skyvane {

// Whether a new creator's account exists: notFound only when the platform itself said so.
enum class CreatorValidation { found, notFound, unverified };

} // namespace skyvane
