#pragma once

#include <QApplication>

// The application object. An exception that escapes any event handler ends
// up here: its text is shown in a critical message box and control returns to
// the event loop. This is how an error inside a sweep halts the sweep loop.
class BelvaneApplication : public QApplication {
public:
    BelvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `text` in the program's error box (modal, one OK button).
    static void ShowError(const QString& text);
};
