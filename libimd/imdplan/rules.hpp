// The rules a plan is held to: channel width, product kinds and their guards,
// and the few calls into libimd's C interface that imdplan makes around them.
// SPDX-License-Identifier: MIT
#pragma once

#include "frequency.hpp"

#include <array>
#include <cstdint>
#include <imd.h>
#include <memory>
#include <string>
#include <vector>

namespace imdplan {

// In the order in which libimd deals out the guards of ImdParams.
enum class ProductKind { TwoTxFifthOrder = 0, ThreeTxThirdOrder = 1, TwoTxThirdOrder = 2 };

inline constexpr std::array<ProductKind, 3> kGuardOrder = {
    ProductKind::TwoTxFifthOrder, ProductKind::ThreeTxThirdOrder, ProductKind::TwoTxThirdOrder};

// The order in which validation tests the kinds, and so the order of reports.
inline constexpr std::array<ProductKind, 3> kReportOrder = {
    ProductKind::TwoTxFifthOrder, ProductKind::TwoTxThirdOrder, ProductKind::ThreeTxThirdOrder};

std::string shortName(ProductKind kind); // "2tx5", "3tx3", "2tx3"
std::string longName(ProductKind kind);  // "two-transmitter fifth-order"
std::string jsonName(ProductKind kind);  // "two_tx_fifth_order"

struct Rules {
    Hz width = 200000;
    std::array<bool, 3> enabled = {true, true, true}; // by ProductKind
    std::array<Hz, 3> guard = {89000, 49000, 99000};  // by ProductKind, libimd's kind 6
    bool isEnabled(ProductKind kind) const { return enabled[static_cast<std::size_t>(kind)]; }
    Hz guardOf(ProductKind kind) const { return guard[static_cast<std::size_t>(kind)]; }
    ImdParams params() const;
};

struct RecordDeleter {
    void operator()(ImdFreeTxs* record) const { imd_free_txs_free(record); }
};
using Record = std::unique_ptr<ImdFreeTxs, RecordDeleter>;

// The transmitters of a record, in the order the search placed them.
std::vector<Hz> transmitters(const ImdFreeTxs* record);

// A record holding exactly `list` and the products of the rules' kinds that
// its pairs and triples form, placed without any test.
Record recordOf(const std::vector<Hz>& list, const Rules& rules);

// The distinct products of one kind that a record's transmitters form, ascending.
std::vector<Hz> productListing(const ImdFreeTxs* record, ProductKind kind);

// The record's transmitters, least exposed to its products first (libimd's ranking).
std::vector<Hz> rankedTransmitters(const ImdFreeTxs* record);

// Exposure of one transmitter to sorted products, by the ranking's rule: each
// product d Hz away adds 100 - d / 30000, never below 0. Sums in a fixed order
// so that equal plans always score equal.
double exposureOf(Hz tx, const std::vector<Hz>& sortedProducts);

// The sum of exposureOf over every transmitter of a list, against all
// products of the record made from that list.
double totalExposure(const std::vector<Hz>& list, const ImdFreeTxs* record);

// libimd's validation of a list.
ImdValidation validate(const std::vector<Hz>& list, const Rules& rules);

} // namespace imdplan
