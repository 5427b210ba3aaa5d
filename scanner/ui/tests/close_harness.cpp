// The program's life cycle around a close while rtl_power hangs, as main()
// runs it: the application's event loop, the main window over the program
// folder given as the argument, START at once, and a close as soon as the
// stand-in has started. The window tests run this and expect it to exit
// with 0 within the grace periods: belvane ends when it is closed.
#include "BelvaneApplication.h"
#include "MainWindow.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BelvaneApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    MainWindow window(folder);
    window.show();
    QTimer::singleShot(0, [&] { window.findChild<QPushButton*>("StartStop")->click(); });
    QTimer closeOnceRunning;
    QObject::connect(&closeOnceRunning, &QTimer::timeout, [&] {
        if (QFile::exists(folder + "/pids.log")) {
            closeOnceRunning.stop();
            window.close();
        }
    });
    closeOnceRunning.start(10);
    return app.exec();
}
