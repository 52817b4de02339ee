#pragma once
// The checker bridge lives with the API client, below the workbench, which
// checks its line with it too.

#include "src/api/check_bridge.hpp"
