/*
 * Turns the command line into StartOptions and then builds the main window from them.
 * ReadCommandLine runs first, with a core application of its own that is destroyed when the
 * function returns; its result is either options or an exit code to end with. CreateMainWindow
 * runs later, while the window's application object exists, because it asks Qt for the
 * executable's path. It picks portable or installed folders and hands the resulting locations to
 * MainWindow.
 */
#include "ProgramStart.h"

#include "MainWindow.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <belvane/locations.h>
#include <cstdio>

namespace {

void Print(std::FILE* stream, const QString& text) {
    // The converted bytes are a temporary that lives until the end of this statement, long enough
    // for fputs.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// belvane's own options, declared to the parser with Qt's own beside them.
struct DeclaredOptions {
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption portable;
    QCommandLineOption replay;
};

// Fills the parser and returns the option objects, so that the caller asks isSet() and value()
// with them instead of repeating the names.
DeclaredOptions DeclareOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "Wide-band spectrum scanner for RTL2832U USB receivers: runs rtl_power once per sweep "
        "and shows the levels as a spectrum chart, a waterfall and a list of peak frequencies.");
    // Qt's own options are single-dash words ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    DeclaredOptions options{
        parser.addHelpOption(), parser.addVersionOption(),
        QCommandLineOption("portable",
                           "Keep the settings, rtl_power's scan file and the pictures in <folder> "
                           "(portable mode), whatever folder the program is in.",
                           "folder"),
        QCommandLineOption("replay",
                           "Start straight into a replay of <file>, a recording of sweeps in "
                           "rtl_power's CSV (made with \"Record sweeps...\" or by rtl_power "
                           "itself).",
                           "file")};
    parser.addOption(options.portable);
    parser.addOption(options.replay);
    // Qt's own options reach the window's application; --help leaves them out.
    for (const char* name : {"platform", "style", "stylesheet", "display", "geometry",
                             "qwindowgeometry", "qwindowtitle", "platformtheme", "session"}) {
        QCommandLineOption qtOption(name, "Qt's own option.", "value");
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    // This one is a plain switch without a value, so it must not swallow the word after it.
    QCommandLineOption reverse("reverse", "Qt's own option.");
    reverse.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(reverse);
    return options;
}

} // namespace

std::optional<StartOptions> ReadCommandLine(int argc, char** argv, int& exitCode) {
    // A core application reads the options; the window's application, which
    // needs a display, comes only after it has gone.
    const QCoreApplication reader(argc, argv);
    QCoreApplication::setApplicationName("belvane");
    QCoreApplication::setApplicationVersion(BELVANE_VERSION);
    QCommandLineParser parser;
    const DeclaredOptions option = DeclareOptions(parser);

    // The returned nullopt converts to the empty result, so a caller can write "return fail(...)"
    // in one step.
    const auto fail = [&exitCode](const QString& reason) {
        Print(stderr, "belvane: " + reason + "\nTry 'belvane --help'.\n");
        exitCode = 2;
        return std::nullopt;
    };
    // parse() only reports errors, whereas process() would print and end the program by itself. It
    // is checked before --help, so "--help --bogus" gives the error and code 2, not the help.
    if (!parser.parse(QCoreApplication::arguments())) {
        return fail(parser.errorText());
    }
    // addHelpOption() also declares --help-all; both print the same text here, without Qt's own
    // options.
    if (parser.isSet(option.help) || parser.isSet("help-all")) {
        Print(stdout, parser.helpText());
        exitCode = 0;
        return std::nullopt;
    }
    if (parser.isSet(option.version)) {
        Print(stdout, "belvane " BELVANE_VERSION "\n");
        exitCode = 0;
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return fail("unexpected argument: " + parser.positionalArguments().first());
    }

    StartOptions options;
    if (parser.isSet(option.portable)) {
        const QFileInfo folder(parser.value(option.portable));
        // An empty value is no folder either and fails here, so an empty portableFolder can only
        // mean that the option was not given.
        if (!folder.isDir()) {
            return fail("--portable: \"" + parser.value(option.portable) + "\" is not a folder");
        }
        options.portableFolder = folder.absoluteFilePath();
    }
    if (parser.isSet(option.replay)) {
        // Only the path is made absolute, against the current folder; whether the file exists is
        // not tested here.
        options.replayFile = QFileInfo(parser.value(option.replay)).absoluteFilePath();
    }
    return options;
}

std::unique_ptr<MainWindow> CreateMainWindow(const StartOptions& options) {
    // The settings file bears the executable's name: belvane.ini.
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    // completeBaseName() drops only what follows the last dot: "belvane.exe" gives "belvane", but
    // "belvane-1.2" gives "belvane-1".
    const std::string settingsName =
        belvane::SettingsFileName(executable.completeBaseName().toStdString());
    const std::string programFolder =
        (options.portableFolder.isEmpty() ? executable.absolutePath() : options.portableFolder)
            .toStdString() +
        "/";
    // A folder named by --portable settles the mode alone; DetectRunMode is then not asked, so the
    // folder may still be empty.
    if (!options.portableFolder.isEmpty() ||
        belvane::DetectRunMode(programFolder, settingsName) == belvane::RunMode::Portable) {
        return std::make_unique<MainWindow>(
            belvane::PortableLocations(programFolder, settingsName));
    }
    const belvane::DesktopFolders desktop{
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString(),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString()};
    return std::make_unique<MainWindow>(belvane::InstalledLocations(
        programFolder, settingsName, belvane::Environment::FromProcess(), desktop));
}
