#pragma once

#include <QString>

namespace BuildLimits {

constexpr double kEps = 1e-6;
constexpr int kMaxNesting = 32; // names resolving through names, sub-reports in sub-reports
// What one run may produce: far above any shop's print run, far below what exhausts memory.
constexpr int kMaxPages = 50000;
// Objects held at once: every page of a run whose pages are kept, one page of a run whose
// pages flow to the writer.
constexpr int kMaxObjects = 2000000;
// Objects a flowing run may draw in all: what keeps a runaway template from running for hours.
constexpr qint64 kMaxFlowingObjects = 25LL * kMaxObjects;

// Thrown by planning and rendering when a run would pass its budget.
struct BudgetExceeded {
    QString reason;
};

} // namespace BuildLimits
