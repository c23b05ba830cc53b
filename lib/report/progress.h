#pragma once

#include <functional>

// Reports progress of a long run: (done, total); false asks the run to stop.
using ProgressCallback = std::function<bool(int done, int total)>;
