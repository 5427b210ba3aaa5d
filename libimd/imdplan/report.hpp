// What imdplan prints: a readable table (text), a list to import (csv) or the
// parameters and results for other programs (json).
// SPDX-License-Identifier: MIT
#pragma once

#include "conflicts.hpp"
#include "planner.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace imdplan {

enum class Format { Text, Csv, Json };

// Where the candidates of a plan came from and what it was asked for.
struct PlanSetup {
    std::vector<Span> ranges;
    Hz step = 0;
    std::vector<std::string> candidateFiles;
    std::vector<Span> excluded;
    std::vector<Hz> locks;
    Rules rules;
    std::uint64_t orders = 0;
    std::uint64_t seed = 0;
    std::optional<std::uint64_t> count;
    std::size_t candidates = 0; // after the exclusions
};

// One strictness level of libimd's planner, ranked, with the number of
// products of the lenient set within 125 kHz of each frequency.
struct Level {
    std::string name; // "strictest", "moderate", "lenient"
    std::vector<std::pair<Hz, std::size_t>> ranked;
};

struct RankedTx {
    Hz frequency = 0;
    double exposure = 0.0;
};

std::string describeConflict(const Conflict& conflict, const Rules& rules);

std::string planReport(const PlanSetup& setup, const PlanResult& result, Format format);
std::string levelsReport(const PlanSetup& setup, const std::vector<Level>& levels, Format format);
std::string checkReport(const std::string& file, std::size_t transmitters, const Rules& rules,
                        const std::vector<Conflict>& conflicts, Format format);
std::string productsReport(const std::string& file, std::size_t transmitters, const Rules& rules,
                           const std::vector<std::vector<Hz>>& listings,
                           const std::vector<RankedTx>& ranking, Format format);

} // namespace imdplan
