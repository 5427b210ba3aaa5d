// The working storage of a search, kept between searches that run one after another.
// SPDX-License-Identifier: MIT
#pragma once

#include "general_tests.hpp"
#include "memory.hpp"
#include "raster_tests.hpp"
#include "search.hpp"

namespace imd {

struct SearchWorkspace {
    FreqVec values; // the distinct transmitter values, ascending
    RasterTests raster;
    GeneralTests general;
};

} // namespace imd
