#include "SkyvaneApp/Views/TrackerSource.h"
