#include "LiveEngine.h"

#include <gtest/gtest.h>
