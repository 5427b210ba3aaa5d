// SPDX-License-Identifier: MIT
#include "report.hpp"

#include <cstdio>
#include <sstream>

namespace imdplan {
namespace {

// JSON is written by hand: imdplan only writes it, and only numbers,
// strings, arrays and objects in a fixed shape.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up do not become negative and pass for control characters
    // below; UTF-8 sequences go through unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Joins the items on one line; an empty vector gives "[]". `render` must return finished JSON, so
// strings need jsonString as their renderer, as planParameters does for file names.
template <class T, class F> std::string jsonArray(const std::vector<T>& items, F&& render) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        out += render(items[i]);
    }
    return out + "]";
}

std::string hzArray(const std::vector<Hz>& values) {
    return jsonArray(values, [](Hz f) { return std::to_string(f); });
}

// Each span becomes a two-element array, low end first: 518 to 526 MHz is [518000000, 526000000].
std::string spanArray(const std::vector<Span>& spans) {
    return jsonArray(spans, [](const Span& s) {
        std::string pair = "[";
        pair += std::to_string(s.lo) + ", " + std::to_string(s.hi) + "]";
        return pair;
    });
}

// An object of members whose values are already JSON, one member a line.
class JsonObject {
public:
    // The key is escaped later, in text(), but the value is pasted in as it stands, so a string
    // value must go through jsonString first. Members keep the order in which they are added, and
    // a repeated key would be written twice.
    JsonObject& add(const std::string& key, const std::string& json) {
        m_members.emplace_back(key, json);
        return *this;
    }
    // `depth` is how many objects enclose this one. Members are indented by 2 * (depth + 1) spaces
    // and the closing brace by 2 * depth, so at depth 1 that is four and two. The opening brace
    // gets no indent because it follows its key on the same line. A nested object is already text
    // when added, so its caller must pass the right depth.
    std::string text(int depth = 0) const {
        const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
        std::string out = "{\n";
        for (std::size_t i = 0; i < m_members.size(); ++i)
            out += inner + jsonString(m_members[i].first) + ": " + m_members[i].second +
                   (i + 1 < m_members.size() ? ",\n" : "\n");
        return out + std::string(static_cast<std::size_t>(depth) * 2, ' ') + "}";
    }

private:
    std::vector<std::pair<std::string, std::string>> m_members;
};

// Rounds to the given number of decimals: 12.3456 with 3 gives "12.346".
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// An unset value is written as null, so the key is present either way and "not asked for" differs
// from 0.
std::string optionalNumber(const std::optional<std::uint64_t>& value) {
    return value ? std::to_string(*value) : "null";
}

// A disabled kind is left out altogether, so a reader tells it from an enabled kind by the missing
// key, not by a guard of zero.
std::string rulesJson(const Rules& rules, int depth) {
    JsonObject kinds;
    for (ProductKind kind : kGuardOrder)
        if (rules.isEnabled(kind))
            kinds.add(jsonName(kind),
                      "{\"guard_hz\": " + std::to_string(rules.guardOf(kind)) + "}");
    return kinds.text(depth);
}

// The parameters of check and products: width and product kinds.
std::string listParameters(const Rules& rules) {
    // The depths follow the nesting: this object is a member of the top-level one (1), and the
    // kinds are a member of this one (2).
    return JsonObject()
        .add("width_hz", std::to_string(rules.width))
        .add("kinds", rulesJson(rules, 2))
        .text(1);
}

// "2tx5 0.0890, 3tx3 0.0490, 2tx3 0.0990 MHz" or "none (only the channel rule)".
std::string guardsText(const Rules& rules) {
    std::string out;
    for (ProductKind kind : kGuardOrder)
        if (rules.isEnabled(kind))
            out +=
                (out.empty() ? "" : ", ") + shortName(kind) + " " + formatMhz(rules.guardOf(kind));
    // The unit is written once, after the last guard, and is left off when no kind is enabled.
    return out.empty() ? "no product kinds (only the channel rule)" : out + " MHz";
}

std::string rulesText(const Rules& rules) {
    return "width " + formatMhz(rules.width) + " MHz; guards " + guardsText(rules);
}

// Text already as wide as the column is returned whole, never cut, so a long value shifts its row
// instead of losing digits. "12" at width 5 gets three spaces in front.
std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The order of formedBy carries the meaning: with three entries the last is subtracted, with two
// the first is the one multiplied. Two entries alone do not tell third from fifth order, so the
// code decides. For 500 and 501 MHz the fifth-order product is 3 x 500 - 2 x 501 = 498, the
// third-order one 2 x 500 - 501 = 499. Any other number of entries gives an empty string.
std::string formula(const Conflict& c) {
    const auto& f = c.formedBy;
    if (f.size() == 3)
        return formatMhz(f[0]) + " + " + formatMhz(f[1]) + " - " + formatMhz(f[2]);
    if (f.size() == 2 && c.code == IMD_TWO_TX_FIFTH_ORDER_PRODUCT)
        return "3 x " + formatMhz(f[0]) + " - 2 x " + formatMhz(f[1]);
    if (f.size() == 2)
        return "2 x " + formatMhz(f[0]) + " - " + formatMhz(f[1]);
    return {};
}

std::string conflictName(std::uint32_t code, bool json) {
    // An overlap is not a product, so it is named here and only the other codes are turned into a
    // ProductKind.
    if (code == IMD_CHANNEL_OVERLAP)
        return json ? "channel_overlap" : "overlap";
    return json ? jsonName(kindOfCode(code)) : shortName(kindOfCode(code));
}

std::string orderText(std::uint64_t index) {
    // orderKind gives a window only to local shuffles, so order 2 reads "order 2 (centre-out)" and
    // order 3 "order 3 (local shuffle, window 2)".
    const OrderKind kind = orderKind(index);
    std::string text = "order " + std::to_string(index) + " (" + kind.name;
    if (kind.window)
        text += ", window " + std::to_string(kind.window);
    return text + ")";
}

std::string setupSourceText(const PlanSetup& setup) {
    std::string out;
    for (const Span& r : setup.ranges)
        out += (out.empty() ? "" : ", ") + formatSpan(r) + " MHz";
    // The step belongs to the ranges only, so it is written before the files are added. The loop
    // over the files then sees a non-empty `out` and puts a comma first.
    if (!setup.ranges.empty())
        out += " in " + formatMhz(setup.step) + " MHz steps";
    for (const std::string& file : setup.candidateFiles)
        out += (out.empty() ? "" : ", ") + file;
    out += ": " + std::to_string(setup.candidates) + " candidates";
    if (!setup.excluded.empty())
        out += ", " + std::to_string(setup.excluded.size()) + " kept clear";
    if (!setup.locks.empty())
        out += ", " + std::to_string(setup.locks.size()) + " locked";
    return out;
}

// `withSearch` is false for the levels report: plannerLevels takes only candidates and a width, so
// locks, kinds, orders, seed and count have no part in its result and are not listed as
// parameters.
JsonObject planParameters(const PlanSetup& setup, bool withSearch) {
    JsonObject p;
    p.add("ranges_hz", spanArray(setup.ranges))
        .add("step_hz", std::to_string(setup.step))
        .add("candidate_files", jsonArray(setup.candidateFiles, jsonString))
        .add("excluded_hz", spanArray(setup.excluded))
        .add("width_hz", std::to_string(setup.rules.width));
    // The kinds are rendered for depth 2, so the caller must render the returned object at depth
    // 1.
    if (withSearch)
        p.add("locks_hz", hzArray(setup.locks))
            .add("kinds", rulesJson(setup.rules, 2))
            .add("orders", std::to_string(setup.orders))
            .add("seed", std::to_string(setup.seed))
            .add("count", optionalNumber(setup.count));
    return p;
}

} // namespace

std::string describeConflict(const Conflict& c, const Rules& rules) {
    if (c.code == IMD_CHANNEL_OVERLAP) {
        // Hz is unsigned, so the smaller is taken from the larger; the other way round would wrap
        // to a huge distance.
        const Hz apart = c.tx > c.other ? c.tx - c.other : c.other - c.tx;
        return "channel overlap: " + formatMhz(c.tx) + " MHz and " + formatMhz(c.other) +
               " MHz are " + formatMhz(apart) + " MHz apart, at most half the width (" +
               formatMhz(rules.width >> 1) + " MHz)";
    }
    // From here on c.other is the frequency of the product, not of a second transmitter as in an
    // overlap.
    const ProductKind kind = kindOfCode(c.code);
    std::string text = longName(kind) + " product " + formatMhz(c.other) + " MHz";
    // The formula is added only when the transmitters that form the product are known; the
    // sentence reads on without it.
    if (!c.formedBy.empty())
        text += " (" + formula(c) + ")";
    return text + " hits " + formatMhz(c.tx) + " MHz, within its guard of " +
           formatMhz(rules.guardOf(kind)) + " MHz";
}

std::string planReport(const PlanSetup& setup, const PlanResult& result, Format format) {
    // plan() sorts locks and candidates together, so a lock can no longer be told by its position
    // and is looked up by value.
    auto isLocked = [&](Hz f) {
        return std::find(setup.locks.begin(), setup.locks.end(), f) != setup.locks.end();
    };
    std::ostringstream out;
    switch (format) {
    case Format::Csv:
        // No header and no other column: this is the one-frequency-a-line form that frequency
        // files use.
        for (Hz f : result.frequencies)
            out << formatMhz(f) << '\n';
        break;
    case Format::Text: {
        out << setupSourceText(setup) << '\n' << rulesText(setup.rules) << '\n';
        // Order numbers start at 0. When a requested count was reached, ordersRun is the winning
        // number plus one, as in "best of 4 orders is order 3".
        out << result.frequencies.size() << " channels: best of " << result.ordersRun
            << (result.ordersRun == 1 ? " order" : " orders") << " is "
            << orderText(result.bestOrder) << "; ascending found " << result.ascendingChannels
            << '\n';
        // Only a shortfall is reported. There may also be more channels than asked for, since the
        // locks are kept even when they alone exceed the count.
        if (setup.count && result.frequencies.size() < *setup.count)
            out << "asked for " << *setup.count << " channels: only " << result.frequencies.size()
                << " fit\n";
        // This needs no failing case: searchOrder returns a set only once validate() has accepted
        // it, and otherwise drops a candidate and searches again or throws. The fixed "valid":
        // "true" in the JSON rests on the same rule.
        out << "validated: no channel overlap and no product within its guard";
        if (result.dropped)
            out << " (" << result.dropped << (result.dropped == 1 ? " candidate" : " candidates")
                << " dropped where validation found a conflict the search let through)";
        out << "\n\n    #         MHz\n";
        // The widths 5 and 12 match the heading above; change them together.
        for (std::size_t i = 0; i < result.frequencies.size(); ++i) {
            const Hz f = result.frequencies[i];
            out << padLeft(std::to_string(i + 1), 5) << padLeft(formatMhz(f), 12)
                << (isLocked(f) ? "  locked" : "") << '\n';
        }
        break;
    }
    case Format::Json: {
        JsonObject order;
        const OrderKind kind = orderKind(result.bestOrder);
        order.add("index", std::to_string(result.bestOrder)).add("kind", jsonString(kind.name));
        // Orders without a window have no "window" key, rather than one of 0.
        if (kind.window)
            order.add("window", std::to_string(kind.window));
        JsonObject res;
        // Frequencies are given twice, as whole hertz and in MHz. The MHz values are pasted in
        // without quotes, so formatMhz must yield text that is a valid JSON number.
        res.add("candidates", std::to_string(setup.candidates))
            .add("channels", std::to_string(result.frequencies.size()))
            .add("ascending_channels", std::to_string(result.ascendingChannels))
            .add("orders_run", std::to_string(result.ordersRun))
            .add("best_order", order.text(2))
            .add("exposure", fixed(result.exposure, 3))
            .add("dropped_after_validation", std::to_string(result.dropped))
            .add("valid", "true")
            .add("frequencies_hz", hzArray(result.frequencies))
            .add("frequencies_mhz",
                 jsonArray(result.frequencies, [](Hz f) { return formatMhz(f); }))
            .add("locked_hz", hzArray(setup.locks));
        out << JsonObject()
                   .add("command", jsonString("plan"))
                   .add("parameters", planParameters(setup, true).text(1))
                   .add("result", res.text(1))
                   .text()
            << '\n';
        break;
    }
    }
    return out.str();
}

std::string levelsReport(const PlanSetup& setup, const std::vector<Level>& levels, Format format) {
    std::ostringstream out;
    switch (format) {
    case Format::Csv:
        // The frequency comes first, as frequency files expect, and the level name second. Rows
        // keep the ranking within each level, and there is no header.
        for (const Level& level : levels)
            for (const auto& [f, nearby] : level.ranked)
                out << formatMhz(f) << ',' << level.name << '\n';
        break;
    case Format::Text:
        // Only the width comes from the setup. The guards are fixed text because plannerLevels
        // passes the planner no guards; setup.rules may hold others that play no part here.
        out << setupSourceText(setup) << '\n'
            << "libimd's planner, width " << formatMhz(setup.rules.width)
            << " MHz: lenient counts 2tx3 (guard 0.0990 MHz), moderate adds 2tx5 (0.0890 MHz), "
               "strictest adds 3tx3 (0.0490 MHz)\n";
        for (const Level& level : levels) {
            // An empty level still gets its line with a count of 0, but no table.
            out << '\n' << level.name << ": " << level.ranked.size() << '\n';
            if (level.ranked.empty())
                continue;
            // The 0.125 MHz here is kProximityWindow in levels.cpp written out, so the two must
            // change together. The last column is 27 wide to end under this heading.
            out << "    #         MHz  products within 0.125 MHz\n";
            for (std::size_t i = 0; i < level.ranked.size(); ++i)
                out << padLeft(std::to_string(i + 1), 5)
                    << padLeft(formatMhz(level.ranked[i].first), 12)
                    << padLeft(std::to_string(level.ranked[i].second), 27) << '\n';
        }
        break;
    case Format::Json: {
        JsonObject res;
        // Level names serve as keys and so must differ. The arrays keep the ranking; each pair
        // holds the frequency, then its number of nearby products.
        for (const Level& level : levels)
            res.add(level.name, jsonArray(level.ranked, [](const std::pair<Hz, std::size_t>& r) {
                        return "{\"hz\": " + std::to_string(r.first) +
                               ", \"nearby_products\": " + std::to_string(r.second) + "}";
                    }));
        out << JsonObject()
                   .add("command", jsonString("plan --levels"))
                   .add("parameters", planParameters(setup, false).text(1))
                   .add("candidates", std::to_string(setup.candidates))
                   .add("levels", res.text(1))
                   .text()
            << '\n';
        break;
    }
    }
    return out.str();
}

std::string checkReport(const std::string& file, std::size_t transmitters, const Rules& rules,
                        const std::vector<Conflict>& conflicts, Format format) {
    std::ostringstream out;
    switch (format) {
    case Format::Csv:
        // The header is written even when there are no conflicts, so a list without any gives
        // exactly one line.
        out << "conflict,transmitter_mhz,other_mhz,formed_by_mhz\n";
        // The third column is the other transmitter for an overlap and the product's frequency for
        // the other kinds. The forming transmitters are joined by spaces to stay within one field,
        // which is empty when none are known.
        for (const Conflict& c : conflicts) {
            out << conflictName(c.code, false) << ',' << formatMhz(c.tx) << ','
                << formatMhz(c.other) << ',';
            for (std::size_t i = 0; i < c.formedBy.size(); ++i)
                out << (i ? " " : "") << formatMhz(c.formedBy[i]);
            out << '\n';
        }
        break;
    case Format::Text:
        out << file << ": " << transmitters << " transmitters; " << rulesText(rules) << '\n';
        if (conflicts.empty())
            out << "valid: no channel overlap and no product within its guard\n";
        else if (conflicts.size() == 1)
            out << "conflict: " << describeConflict(conflicts[0], rules) << '\n';
        else {
            out << conflicts.size() << " conflicts:\n";
            for (const Conflict& c : conflicts)
                out << "  " << describeConflict(c, rules) << '\n';
        }
        break;
    case Format::Json: {
        const std::string list = jsonArray(conflicts, [](const Conflict& c) {
            // The key for c.other says what it holds: "other_hz" for an overlap, "product_hz" for
            // a product. Only products carry "formed_by_hz", which may be an empty array.
            const bool overlap = c.code == IMD_CHANNEL_OVERLAP;
            return "{\"kind\": " + jsonString(conflictName(c.code, true)) +
                   ", \"tx_hz\": " + std::to_string(c.tx) +
                   (overlap ? ", \"other_hz\": " : ", \"product_hz\": ") + std::to_string(c.other) +
                   (overlap ? std::string() : ", \"formed_by_hz\": " + hzArray(c.formedBy)) + "}";
        });
        out << JsonObject()
                   .add("command", jsonString("check"))
                   .add("file", jsonString(file))
                   .add("parameters", listParameters(rules))
                   .add("transmitters", std::to_string(transmitters))
                   .add("valid", conflicts.empty() ? "true" : "false")
                   .add("conflicts", list)
                   .text()
            << '\n';
        break;
    }
    }
    return out.str();
}

std::string productsReport(const std::string& file, std::size_t transmitters, const Rules& rules,
                           const std::vector<std::vector<Hz>>& listings,
                           const std::vector<RankedTx>& ranking, Format format) {
    std::ostringstream out;
    switch (format) {
    case Format::Csv:
        // Product and ranking rows share three columns. Products have no exposure, so their rows
        // end in a comma with an empty field; ranking rows have the word "ranking" in the first
        // column.
        out << "list,mhz,exposure\n";
        // The listings are indexed by the value of the kind, so there must be an entry for each
        // kind in kReportOrder, even a disabled one. Here they are written without asking whether
        // the kind is enabled; an empty entry adds no rows.
        for (ProductKind kind : kReportOrder)
            for (Hz p : listings[static_cast<std::size_t>(kind)])
                out << shortName(kind) << ',' << formatMhz(p) << ",\n";
        for (const RankedTx& r : ranking)
            out << "ranking," << formatMhz(r.frequency) << ',' << fixed(r.exposure, 1) << '\n';
        break;
    case Format::Text:
        out << file << ": " << transmitters << " transmitters; " << rulesText(rules) << '\n';
        // An enabled kind without products still shows its heading with 0, while a disabled one is
        // left out.
        for (ProductKind kind : kReportOrder) {
            if (!rules.isEnabled(kind))
                continue;
            const std::vector<Hz>& list = listings[static_cast<std::size_t>(kind)];
            out << '\n'
                << longName(kind) << " products (" << shortName(kind) << "): " << list.size()
                << '\n';
            // Six to a line. The line also ends after the last entry, and the single condition
            // avoids a blank line when both fall together: 6 entries give one line, 8 give lines
            // of 6 and 2.
            for (std::size_t i = 0; i < list.size(); ++i)
                out << padLeft(formatMhz(list[i]), 12)
                    << ((i % 6 == 5 || i + 1 == list.size()) ? "\n" : "");
        }
        out << "\nranking by exposure, least exposed first\n    #         MHz  exposure\n";
        // Rows are numbered in the order given. Nothing is sorted here, so the caller must pass
        // the ranking with the least exposed first for the heading to hold.
        for (std::size_t i = 0; i < ranking.size(); ++i)
            out << padLeft(std::to_string(i + 1), 5) << padLeft(formatMhz(ranking[i].frequency), 12)
                << padLeft(fixed(ranking[i].exposure, 1), 10) << '\n';
        break;
    case Format::Json: {
        JsonObject products;
        // Leaving out disabled kinds lets a reader tell "not looked for" from an empty array,
        // which means none were found.
        for (ProductKind kind : kReportOrder)
            if (rules.isEnabled(kind))
                products.add(jsonName(kind), hzArray(listings[static_cast<std::size_t>(kind)]));
        out << JsonObject()
                   .add("command", jsonString("products"))
                   .add("file", jsonString(file))
                   .add("parameters", listParameters(rules))
                   .add("transmitters", std::to_string(transmitters))
                   .add("products_hz", products.text(1))
                   .add("ranking", jsonArray(ranking,
                                             [](const RankedTx& r) {
                                                 // Three decimals here against one in the text and
                                                 // CSV forms, so close exposures that look equal
                                                 // there can still differ.
                                                 return "{\"hz\": " + std::to_string(r.frequency) +
                                                        ", \"exposure\": " + fixed(r.exposure, 3) +
                                                        "}";
                                             }))
                   .text()
            << '\n';
        break;
    }
    }
    return out.str();
}

} // namespace imdplan
