// SPDX-License-Identifier: MIT
#include "cli.hpp"

#include "conflicts.hpp"
#include "frequency_file.hpp"
#include "levels.hpp"
#include "planner.hpp"
#include "report.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <imd.h>
#include <limits>
#include <thread>

namespace imdplan {
namespace {

// Turns a command line into one of three jobs, plan, check or products, and returns the exit
// status. run binds the options to plain structs; once CLI11 has filled them, parseRules and, for
// plan, readPlanInput turn their text into checked values and throw InputError on bad input. The
// searches and conflict checks work on those values, and their result is formatted into one string
// that is written only at the end. Input errors therefore reach err through a single handler and
// leave no half-printed report on out.
constexpr Hz kMaxHz = std::numeric_limits<Hz>::max();

// More would take gigabytes; a step this fine is a typing slip.
constexpr std::uint64_t kMaxCandidates = 10000000;

const char* const kFrequencyHelp =
    "Frequencies: a bare number is MHz (470.125); or give a unit: 470125k, 470.125M, "
    "470125000Hz, 0.47G. Ranges are START-END, both ends included (470-608).";

// Frequencies stay text until parseRules reads them, so the help shows the defaults as a user
// would type them and a bad value can be reported with its option name.
struct RuleOptions {
    std::string width = "200k";
    std::string kinds = "2tx3,2tx5,3tx3";
    std::string guard2tx5 = "89k";
    std::string guard3tx3 = "49k";
    std::string guard2tx3 = "99k";
    std::string format = "text";
};

// A count of 0 stands for an option that was not given, which readPlanInput turns into an unset
// setup.count. The command line cannot supply 0 itself, as --count must be positive.
struct PlanOptions {
    std::vector<std::string> ranges;
    std::string step = "25k";
    std::vector<std::string> candidateFiles;
    std::vector<std::string> excludes;
    std::vector<std::string> excludeFiles;
    std::vector<std::string> locks;
    std::vector<std::string> lockFiles;
    std::uint64_t count = 0;
    std::uint64_t orders = 64;
    std::uint64_t seed = 1;
    unsigned jobs = 1;
    bool levels = false;
};

struct ListOptions {
    std::string file;
    bool all = false;
};

// Each occurrence of a repeatable option takes exactly one value.
CLI::Option* repeatable(CLI::App* app, const std::string& name, std::vector<std::string>& into,
                        const std::string& typeName, const std::string& help) {
    // CLI11 lets a vector option take several values in a row; expected(1) stops it after one, so
    // a following word is not swallowed. TakeAll then gathers the values of repeated occurrences,
    // as in --range 470-480 --range 500-510.
    return app->add_option(name, into, help)
        ->type_name(typeName)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The default shown in the help is captured when the option is added, so into must already hold it
// at this call.
CLI::Option* frequency(CLI::App* app, const std::string& name, std::string& into,
                       const std::string& help) {
    return app->add_option(name, into, help)->type_name("FREQ")->capture_default_str();
}

// The subcommands bind their rule options to the same struct, which works because just one of them
// is parsed in a run.
void addRuleOptions(CLI::App* app, RuleOptions& o) {
    frequency(app, "--width", o.width,
              "channel width; two transmitters conflict at half of it or closer");
    app->add_option("--kinds", o.kinds,
                    "product kinds that count, comma-separated: 2tx3 (2a-b), 2tx5 (3a-2b), "
                    "3tx3 (a+b-c), or none")
        ->type_name("KINDS")
        ->capture_default_str();
    frequency(app, "--guard-2tx5", o.guard2tx5, "how far 2tx5 products keep from transmitters");
    frequency(app, "--guard-3tx3", o.guard3tx3, "how far 3tx3 products keep from transmitters");
    frequency(app, "--guard-2tx3", o.guard2tx3, "how far 2tx3 products keep from transmitters");
    app->add_option("--format", o.format, "text (a table), csv or json")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "csv", "json"}))
        ->capture_default_str();
}

Hz frequencyOption(const std::string& option, const std::string& text) {
    const Parsed<Hz> f = parseFrequency(text);
    if (const auto* e = std::get_if<ParseError>(&f))
        throw InputError(option + ": " + e->message);
    return std::get<Hz>(f);
}

// --range passes allowSingle as false and insists on START-END, while --exclude passes true and
// also takes a single frequency.
Span spanOption(const std::string& option, const std::string& text, bool allowSingle) {
    const Parsed<Span> s = parseSpan(text, allowSingle);
    if (const auto* e = std::get_if<ParseError>(&s))
        throw InputError(option + ": " + e->message);
    return std::get<Span>(s);
}

Format formatOf(const std::string& name) {
    return name == "csv" ? Format::Csv : name == "json" ? Format::Json : Format::Text;
}

// Kind names are compared without spaces and in lower case, so "2TX3, 2tx5" enables two kinds, and
// repeating a name changes nothing.
Rules parseRules(const RuleOptions& o) {
    Rules rules;
    rules.width = frequencyOption("--width", o.width);
    // The guards are positional, in the order 2tx5, 3tx3, 2tx3, which differs from the order of
    // the kinds in the help. Swapping two of them would still compile but apply the wrong distance
    // to a kind.
    rules.guard = {frequencyOption("--guard-2tx5", o.guard2tx5),
                   frequencyOption("--guard-3tx3", o.guard3tx3),
                   frequencyOption("--guard-2tx3", o.guard2tx3)};
    rules.enabled = {false, false, false};
    std::string_view rest = o.kinds;
    bool none = false;
    bool any = false;
    // Each pass handles the text up to the next comma, and the exit test comes last so that the
    // final name is checked too. An empty name, from an empty option or a trailing comma as in
    // "2tx3,", matches nothing and is rejected as unknown.
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string name(rest.substr(0, comma));
        // The lambdas take unsigned char because isspace and tolower are undefined for negative
        // values, which bytes above 127 become where char is signed.
        name.erase(std::remove_if(name.begin(), name.end(),
                                  [](unsigned char c) { return std::isspace(c) != 0; }),
                   name.end());
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        bool known = false;
        for (ProductKind kind : kGuardOrder)
            if (name == shortName(kind)) {
                rules.enabled[static_cast<std::size_t>(kind)] = true;
                known = any = true;
            }
        if (name == "none")
            known = none = true;
        if (!known)
            throw InputError("--kinds: unknown product kind '" + name +
                             "' (use 2tx3, 2tx5, 3tx3 or none)");
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // Tested after the loop so that the order of names does not matter: "none,2tx3" and
    // "2tx3,none" both fail, while "none" alone leaves the three kinds off.
    if (none && any)
        throw InputError("--kinds: 'none' cannot be combined with product kinds");
    return rules;
}

bool inside(Hz f, const Span& s) {
    return f >= s.lo && f <= s.hi;
}

// Everything a plan needs, read and checked before any search runs.
struct PlanInput {
    PlanSetup setup;
    std::vector<Hz> candidates;
};

// The order of the steps matters: exclusions thin out the merged candidates, and locks are checked
// against the bands that the ranges or files have set. The candidates come back ascending and
// without duplicates.
PlanInput readPlanInput(const PlanOptions& o, const Rules& rules) {
    PlanInput input;
    PlanSetup& setup = input.setup;
    setup.rules = rules;
    if (o.ranges.empty() && o.candidateFiles.empty())
        throw InputError("plan: give candidates with --range START-END or --candidates FILE");

    std::vector<Hz> candidates;
    std::uint64_t total = 0;
    if (!o.ranges.empty()) {
        // --step is read only when there is a range to divide, and zero is refused here because
        // the loop below divides by it.
        setup.step = frequencyOption("--step", o.step);
        if (setup.step == 0)
            throw InputError("--step: the step must be above 0 Hz");
    }
    for (const std::string& text : o.ranges) {
        const Span range = spanOption("--range", text, false);
        // A range adds steps + 1 candidates, and the limit is tested before they are built. total
        // never exceeds kMaxCandidates, so the subtraction cannot wrap. For 470-608 at 25k,
        // 138,000,000 / 25,000 gives 5520 steps and 5521 candidates.
        const std::uint64_t steps = (range.hi - range.lo) / setup.step;
        if (steps >= kMaxCandidates - total)
            throw InputError("--range " + text + ": more than " + std::to_string(kMaxCandidates) +
                             " candidates; use a larger --step");
        total += steps + 1;
        // The loop ends once less than one step is left below range.hi. Testing the remaining
        // distance, rather than f <= range.hi after the addition, keeps f from wrapping when the
        // range ends near kMaxHz.
        for (Hz f = range.lo;; f += setup.step) {
            candidates.push_back(f);
            if (range.hi - f < setup.step)
                break;
        }
        setup.ranges.push_back(range);
    }
    // Starts inverted so that the first file entry sets both ends: the minimum with kMaxHz and the
    // maximum with 0 are each the entry itself.
    Span fileSpan{kMaxHz, 0};
    for (const std::string& path : o.candidateFiles) {
        const std::vector<FileEntry> entries = readFrequencyFile(path, false);
        if (entries.empty())
            throw InputError(path + ": holds no frequency");
        // Ranges and files share one limit, counted before duplicates are merged.
        total += entries.size();
        if (total > kMaxCandidates)
            throw InputError(path + ": more than " + std::to_string(kMaxCandidates) +
                             " candidates");
        for (const FileEntry& e : entries) {
            candidates.push_back(e.span.lo);
            fileSpan = {std::min(fileSpan.lo, e.span.lo), std::max(fileSpan.hi, e.span.lo)};
        }
        setup.candidateFiles.push_back(path);
    }
    // Ranges and files can overlap. unique removes only equal neighbours, so the sort has to come
    // first.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    // A frequency to keep out is treated like a transmitter there: nothing
    // closer to it than the channel rule allows.
    for (const std::string& text : o.excludes)
        setup.excluded.push_back(spanOption("--exclude", text, true));
    for (const std::string& path : o.excludeFiles)
        for (const FileEntry& e : readFrequencyFile(path, true))
            setup.excluded.push_back(e.span);
    // Half the width, with both bounds taken out, because the channel rule counts a distance of
    // exactly half as a conflict. At a width of 200k, excluding 500 MHz removes 499.9 to 500.1 MHz
    // inclusive.
    const Hz radius = rules.width >> 1;
    std::erase_if(candidates, [&](Hz f) {
        return std::any_of(setup.excluded.begin(), setup.excluded.end(), [&](const Span& s) {
            // Both bounds clamp instead of wrapping: a span starting within radius of 0 is widened
            // down to 0, and one ending within radius of kMaxHz up to kMaxHz.
            const Hz lo = s.lo >= radius ? s.lo - radius : 0;
            const Hz hi = s.hi <= kMaxHz - radius ? s.hi + radius : kMaxHz;
            return f >= lo && f <= hi;
        });
    });

    // A lock outside the band being planned is most likely a typing slip.
    std::vector<Span> bands = setup.ranges;
    // Without a range at least one candidate file was read, and an empty file is an error, so
    // fileSpan holds real bounds by now.
    if (bands.empty())
        bands.push_back(fileSpan);
    // where names the option text or the file and line the lock came from, so that the message
    // leads back to the entry.
    auto checkLock = [&](Hz f, const std::string& where) {
        if (std::none_of(bands.begin(), bands.end(), [&](const Span& s) { return inside(f, s); })) {
            std::string listed;
            for (const Span& s : bands)
                listed += (listed.empty() ? "" : ", ") + formatSpan(s);
            throw InputError(where + ": " + formatMhz(f) + " MHz lies outside every range (" +
                             listed + " MHz)");
        }
        setup.locks.push_back(f);
    };
    for (const std::string& text : o.locks)
        checkLock(frequencyOption("--lock", text), "--lock " + text);
    for (const std::string& path : o.lockFiles)
        for (const FileEntry& e : readFrequencyFile(path, false))
            checkLock(e.span.lo, path + ":" + std::to_string(e.line));
    // Duplicates have to go before the conflict check: a lock given twice would lie at distance 0
    // from its copy, which the channel rule counts as a conflict.
    std::sort(setup.locks.begin(), setup.locks.end());
    setup.locks.erase(std::unique(setup.locks.begin(), setup.locks.end()), setup.locks.end());

    // The plan must keep its locks, so no search could resolve a conflict between two of them; it
    // is refused before one starts.
    const Conflict lockConflict = firstConflict(setup.locks, rules);
    if (lockConflict.code != IMD_VALID)
        throw InputError("the locked frequencies conflict among themselves: " +
                         describeConflict(lockConflict, rules));
    // Locks alone still make a plan, so running out of candidates is an error only when there are
    // none.
    if (candidates.empty() && setup.locks.empty())
        throw InputError("plan: no candidate is left once the excluded ranges are taken out");

    // The size is taken before the vector is moved into the result below.
    setup.candidates = candidates.size();
    setup.orders = o.orders;
    setup.seed = o.seed;
    if (o.count)
        setup.count = o.count;
    input.candidates = std::move(candidates);
    return input;
}

// Redraws a single terminal line by starting each write with a carriage return, and blanks it on
// destruction if it was ever drawn.
class ProgressBar {
public:
    explicit ProgressBar(std::ostream& err) : m_err(err) {}
    ~ProgressBar() {
        // A full line takes 57 columns: 20 before the bar, 30 for the bar and 7 for "] 100% ". The
        // 60 spaces cover it, and longer text in draw would need more.
        if (m_drawn)
            m_err << '\r' << std::string(kWidth + 30, ' ') << '\r' << std::flush;
    }
    // Expects a share from 0 to 1, since kWidth - filled is unsigned. The bar truncates while the
    // percentage rounds, so 0.996 fills 29 of 30 places and shows 100%.
    void draw(double share) {
        const auto filled = static_cast<std::size_t>(share * kWidth);
        m_err << "\rimdplan: searching [" << std::string(filled, '#')
              << std::string(kWidth - filled, '.') << "] " << static_cast<int>(share * 100.0 + 0.5)
              << "% " << std::flush;
        m_drawn = true;
    }

private:
    static constexpr std::size_t kWidth = 30;
    std::ostream& m_err;
    bool m_drawn = false;
};

// Keeps the file's order and its duplicates, unlike the locks of a plan: which conflict comes
// first depends on list order, and a frequency listed twice is itself a conflict to report.
std::vector<Hz> readList(const std::string& path) {
    std::vector<Hz> list;
    for (const FileEntry& e : readFrequencyFile(path, false))
        list.push_back(e.span.lo);
    if (list.empty())
        throw InputError(path + ": holds no frequency");
    return list;
}

// imdplan's own version is that of the header it was built with; the
// library's is that of the one loaded.
std::string versionText() {
    std::string text = "imdplan ";
    text += std::to_string(IMD_VERSION_MAJOR) + "." + std::to_string(IMD_VERSION_MINOR) + "." +
            std::to_string(IMD_VERSION_PATCH);
    text += " (libimd ";
    text += imd_version();
    return text + ")";
}

} // namespace

// Only check returns kExitConflicts. While a subcommand runs, InputError is the one exception
// turned into a status; others pass to the caller.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
        bool showProgress) {
    CLI::App app{"imdplan: plans transmitter frequencies free of intermodulation products, "
                 "checks lists made elsewhere and lists their products.",
                 "imdplan"};
    app.footer(kFrequencyHelp);
    app.set_version_flag("--version", versionText());
    // Exactly one subcommand is required, so after parsing, a run that is neither plan nor check
    // must be products.
    app.require_subcommand(1);

    RuleOptions rules;
    PlanOptions plan;
    // hardware_concurrency may return 0 when the number of cores is unknown, hence the lower bound
    // of 1.
    plan.jobs = std::max(1u, std::thread::hardware_concurrency());
    ListOptions list;

    CLI::App* planCommand =
        app.add_subcommand("plan", "find as many channels as fit; printed plans are validated");
    planCommand->footer(kFrequencyHelp);
    repeatable(planCommand, "--range", plan.ranges, "RANGE",
               "candidates from START-END (repeatable)");
    frequency(planCommand, "--step", plan.step, "step of the candidates in each range");
    repeatable(planCommand, "--candidates", plan.candidateFiles, "FILE",
               "candidates from a frequency file (repeatable)");
    repeatable(planCommand, "--exclude", plan.excludes, "RANGE",
               "keep a range START-END or a frequency clear (repeatable)");
    repeatable(planCommand, "--exclude-file", plan.excludeFiles, "FILE",
               "ranges or frequencies to keep clear, one a line (repeatable)");
    CLI::Option* lock = repeatable(planCommand, "--lock", plan.locks, "FREQ",
                                   "a transmitter the plan must keep (repeatable)");
    CLI::Option* lockFile = repeatable(planCommand, "--lock-file", plan.lockFiles, "FILE",
                                       "transmitters the plan must keep, one a line (repeatable)");
    addRuleOptions(planCommand, rules);
    CLI::Option* count =
        planCommand
            ->add_option("--count", plan.count,
                         "stop at this many channels, locks included (default: all that fit)")
            ->type_name("N")
            ->check(CLI::PositiveNumber);
    CLI::Option* orders =
        planCommand
            ->add_option("--orders", plan.orders,
                         "candidate orders to search: ascending, descending, centre-out, then "
                         "seeded local shuffles")
            ->type_name("K")
            ->check(CLI::PositiveNumber)
            ->capture_default_str();
    CLI::Option* seed = planCommand->add_option("--seed", plan.seed, "seed of the shuffles")
                            ->type_name("N")
                            ->capture_default_str();
    CLI::Option* jobs = planCommand->add_option("--jobs", plan.jobs, "threads (default: all cores)")
                            ->type_name("N")
                            ->check(CLI::Range(1u, 4096u));
    planCommand->add_flag("--levels", plan.levels,
                          "print libimd's planner's three strictness levels instead");
    // The planner has its own kinds and guards and takes no locks.
    const std::vector<CLI::Option*> notWithLevels = {lock,
                                                     lockFile,
                                                     count,
                                                     orders,
                                                     seed,
                                                     jobs,
                                                     planCommand->get_option("--kinds"),
                                                     planCommand->get_option("--guard-2tx5"),
                                                     planCommand->get_option("--guard-3tx3"),
                                                     planCommand->get_option("--guard-2tx3")};

    CLI::App* checkCommand = app.add_subcommand(
        "check", "check a list made elsewhere: exit 0 valid, 1 conflicts, 2 bad input");
    checkCommand->footer(kFrequencyHelp);
    checkCommand->add_option("FILE", list.file, "frequency file (- for standard input)")
        ->required();
    checkCommand->add_flag("--all", list.all, "list every conflict, not only the first");
    addRuleOptions(checkCommand, rules);

    CLI::App* productsCommand = app.add_subcommand(
        "products", "list the products of a list and rank its transmitters by exposure");
    productsCommand->footer(kFrequencyHelp);
    productsCommand->add_option("FILE", list.file, "frequency file (- for standard input)")
        ->required();
    addRuleOptions(productsCommand, rules);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version, with the Success code. Their text goes to
        // out, and the run counts as failed if the stream did not take it.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(e, out, err);
            return out ? kExitOk : kExitFailure;
        }
        err << "imdplan: " << e.what() << "\nRun with --help for more information.\n";
        return kExitBadInput;
    }

    std::string report;
    int status = kExitOk;
    try {
        const Rules parsed = parseRules(rules);
        const Format format = formatOf(rules.format);
        if (planCommand->parsed()) {
            // count() tells how often an option was typed, so the defaults of --kinds or --orders
            // do not trigger the refusal. The width, ranges, step, candidate files and exclusions
            // still apply.
            if (plan.levels)
                for (const CLI::Option* o : notWithLevels)
                    if (o->count() > 0)
                        throw InputError("--levels: " + o->get_name() +
                                         " does not apply to libimd's planner");
            const PlanInput input = readPlanInput(plan, parsed);
            if (plan.levels) {
                report = levelsReport(input.setup, plannerLevels(input.candidates, parsed.width),
                                      format);
            } else {
                PlanRequest request{input.candidates, input.setup.locks, parsed,   plan.orders,
                                    plan.seed,        input.setup.count, plan.jobs};
                ProgressBar bar(err);
                // Declared after bar, which the lambda below captures by reference, so the
                // function is destroyed first and never holds a dangling reference.
                std::function<void(double)> onProgress;
                if (showProgress)
                    onProgress = [&bar](double share) { bar.draw(share); };
                const PlanResult result = imdplan::plan(request, onProgress);
                report = planReport(input.setup, result, format);
                // A plan shorter than --count is still reported with kExitOk. The note goes to err
                // so that csv or json on out stays parseable.
                if (input.setup.count && result.frequencies.size() < *input.setup.count)
                    err << "imdplan: asked for " << *input.setup.count << " channels; only "
                        << result.frequencies.size() << " fit\n";
            }
        } else if (checkCommand->parsed()) {
            const std::vector<Hz> txs = readList(list.file);
            std::vector<Conflict> conflicts;
            // firstConflict signals a valid list with IMD_VALID, which adds nothing here. With or
            // without --all, an empty vector therefore means valid and decides the status.
            if (list.all) {
                conflicts = allConflicts(txs, parsed);
            } else if (Conflict first = firstConflict(txs, parsed); first.code != IMD_VALID) {
                conflicts.push_back(std::move(first));
            }
            report = checkReport(list.file, txs.size(), parsed, conflicts, format);
            status = conflicts.empty() ? kExitOk : kExitConflicts;
        } else {
            const std::vector<Hz> txs = readList(list.file);
            const Record record = recordOf(txs, parsed);
            // Indexed by the value of the kind, like rules.enabled, so the order in which
            // kGuardOrder visits the kinds does not matter.
            std::vector<std::vector<Hz>> listings(3);
            std::vector<Hz> allProducts;
            for (ProductKind kind : kGuardOrder) {
                listings[static_cast<std::size_t>(kind)] = productListing(record.get(), kind);
                const auto& l = listings[static_cast<std::size_t>(kind)];
                allProducts.insert(allProducts.end(), l.begin(), l.end());
            }
            // The listings of the kinds are merged and sorted before exposureOf reads them. Equal
            // values are kept, so a frequency that is a product of two kinds stays in twice.
            std::sort(allProducts.begin(), allProducts.end());
            std::vector<RankedTx> ranking;
            for (Hz f : rankedTransmitters(record.get()))
                ranking.push_back({f, exposureOf(f, allProducts)});
            report = productsReport(list.file, txs.size(), parsed, listings, ranking, format);
        }
    } catch (const InputError& e) {
        err << "imdplan: " << e.what() << '\n';
        return kExitBadInput;
    }
    // The flush comes before the test because a full disk may show only when buffered text is
    // really written; without it a lost report could end with a success status.
    out << report << std::flush;
    if (!out) {
        err << "imdplan: the output could not be written\n";
        return kExitFailure;
    }
    return status;
}

} // namespace imdplan
