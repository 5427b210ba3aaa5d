#pragma once

#include <QApplication>

// The application object. Every handler of the windows stops its own
// exceptions (HandlerBoundary.h); notify is the last resort for one that
// escapes all the same: its text is shown in a critical message box and
// control returns to the event loop.
class BelvaneApplication : public QApplication {
public:
    BelvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `text` in the program's error box (modal, one OK button).
    static void ShowError(const QString& text);

    // How many exceptions reached notify: each one is a handler without its
    // boundary, which the window tests look for.
    static int LastResortErrors();
};
