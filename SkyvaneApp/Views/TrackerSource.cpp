#include "TrackerSource.h"
