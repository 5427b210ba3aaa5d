/*
 * Builds the messages for a tool that is not installed or whose run failed. ToolFailureMessage
 * lets FindAdvice search the run's error lines for known texts and joins the matching line with
 * its advice. Rows that need the demo count only when the context says it is available; FindAdvice
 * does not look for the library itself.
 */
#include <belvane/device_advice.h>
#include <sys/stat.h>

namespace belvane {

std::string MissingToolAdvice(std::string_view tool) {
    for (const ToolPackage& entry : kToolPackages) {
        if (entry.tool == tool) {
            return std::string(tool) + " is not installed: install Debian's " +
                   std::string(entry.package) + " package (\"sudo apt install " +
                   std::string(entry.package) + "\").";
        }
    }
    return std::string(tool) + " is not installed.";
}

std::optional<FoundAdvice> FindAdvice(std::string_view tool, std::span<const std::string> lines,
                                      const AdviceContext& context,
                                      std::span<const AdviceRow> rows) {
    for (const AdviceRow& row : rows) {
        if (row.tool != tool || (row.when == AdviceWhen::DemoAvailable && !context.demoAvailable)) {
            continue;
        }
        for (const std::string& line : lines) {
            if (line.find(row.text) != std::string::npos) {
                return FoundAdvice{line, row.advice};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> ToolFailureMessage(std::string_view tool, const std::string& program,
                                              const RunResult& result, const AdviceContext& context,
                                              std::span<const AdviceRow> rows) {
    if (result.end != RunEnd::Finished) {
        return std::nullopt; // ended by a stop: no failure of the tool's own
    }
    const std::optional<FoundAdvice> found = FindAdvice(tool, result.errorLines, context, rows);
    std::string message;
    // A failed run gives a message even without advice, then quoting its last line. A run that did
    // not fail still gives one when a known text turned up in its error lines.
    if (result.failed()) {
        message = ExitFailureMessage(program, result,
                                     found ? found->line : std::string_view(result.lastLine));
    } else if (found) {
        message = "\"" + program + "\" failed: " + std::string(found->line);
    } else {
        return std::nullopt;
    }
    if (found) {
        message += '\n';
        message += found->advice;
    }
    return message;
}

bool DemoAvailable(const std::string& toolFolder) {
    if (toolFolder.empty()) {
        return false;
    }
    struct stat info {};
    const std::string library = toolFolder + std::string(kDemoReceiverFromProgramFolder);
    // stat follows links, so a link to a regular file counts, while a folder or a missing file
    // does not.
    return ::stat(library.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace belvane
