#include "BelvaneApplication.h"
#include "HandlerBoundary.h"
#include "MainWindow.h"
#include "ProgramStart.h"

#include <QTimer>

int main(int argc, char** argv) {
    int exitCode = 0;
    const std::optional<StartOptions> options = ReadCommandLine(argc, argv, exitCode);
    if (!options) {
        return exitCode;
    }
    BelvaneApplication app(argc, argv);
    std::unique_ptr<MainWindow> form;
    // A settings file that cannot be read, or no home folder for it: the
    // error box says so, and the program ends.
    if (!RunHandler([&] { form = CreateMainWindow(*options); })) {
        return 1;
    }
    form->show();
    if (!options->replayFile.isEmpty()) {
        // Once the window is up, so that a file that cannot be replayed is
        // reported in the window's error box.
        QTimer::singleShot(0, form.get(), Guarded([&form, file = options->replayFile] {
                               form->StartReplay(file);
                           }));
    }
    return BelvaneApplication::exec();
}
