// Photographs the main window at work on a real display (Xvfb for the
// README): the window runs over a prepared program folder, Start is clicked,
// and after the given number of sweeps the window is grabbed from the screen
// as the X server shows it.
//
//   belvane_demo_screenshot PROGRAM_FOLDER OUTPUT.png SWEEPS
//
// An error box (rtl_power failed, say) would wait for a click that never
// comes: its text goes to standard error instead and the program exits 1.
#include "BelvaneApplication.h"
#include "MainWindow.h"

#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    BelvaneApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool sweepsValid = false;
    const int sweeps = args.size() == 4 ? args[3].toInt(&sweepsValid) : 0;
    if (!sweepsValid || sweeps < 1) {
        std::fputs("usage: belvane_demo_screenshot PROGRAM_FOLDER OUTPUT.png SWEEPS\n", stderr);
        return 2;
    }
    const QString output = args[2];

    MainWindow form(args[1]);
    auto* startStop = form.findChild<QPushButton*>("StartStop");
    form.resize(1000, 580);
    // The pointer rests beside the window, so no cursor line is drawn.
    QCursor::setPos(1200, 760);
    form.show();

    QTimer errorWatch;
    QObject::connect(&errorWatch, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                std::fprintf(stderr, "belvane_demo_screenshot: %s\n", qPrintable(box->text()));
                std::exit(1);
            }
    });
    errorWatch.start(50);

    // After the last sweep, while the button still reads "STOP", the window
    // is grabbed as the screen shows it; then the loop is stopped and the
    // program ends.
    int done = 0;
    int result = 1;
    QObject::connect(&form, &MainWindow::SweepDone, [&] {
        std::fprintf(stderr, "\rsweep %d of %d", ++done, sweeps);
        if (done != sweeps)
            return;
        QTimer::singleShot(0, [&] {
            std::fputc('\n', stderr);
            const QPixmap shot = form.screen()->grabWindow(form.winId());
            if (shot.save(output, "PNG"))
                result = 0;
            else
                std::fprintf(stderr, "belvane_demo_screenshot: cannot write %s\n",
                             qPrintable(output));
            startStop->click();
        });
    });

    // Start once the window is on the screen; the click returns when the
    // loop has ended.
    QTimer::singleShot(300, [&] {
        startStop->click();
        QApplication::quit();
    });
    app.exec();
    return result;
}
