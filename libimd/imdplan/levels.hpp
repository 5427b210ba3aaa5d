// libimd's strictness-ranked planner, as imdplan shows it.
// SPDX-License-Identifier: MIT
#pragma once

#include "report.hpp"

#include <vector>

namespace imdplan {

// The planner's three levels (strictest, moderate, lenient) for candidates in
// ascending order. Each level lists its frequencies ranked as the planner
// ranks them, by the number of products of all lenient frequencies within
// 125 kHz, fewest first; equal numbers (which the planner leaves in no fixed
// order) ascending by frequency, so the output is the same on every run.
std::vector<Level> plannerLevels(const std::vector<Hz>& candidates, Hz width);

} // namespace imdplan
