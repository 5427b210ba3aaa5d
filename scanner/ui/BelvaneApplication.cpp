/*
 * Passes events on to Qt and, when a std::exception escapes a handler, counts it, shows its text
 * and reports the event as not handled.
 */
#include "BelvaneApplication.h"

#include <QMessageBox>
#include <exception>

namespace {

int lastResortErrors = 0;

} // namespace

BelvaneApplication::BelvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("belvane");
}

bool BelvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // Counted first, because the modal box returns only once it is closed.
        ++lastResortErrors;
        ShowError(QString::fromUtf8(error.what()));
        return false;
    }
}

void BelvaneApplication::ShowError(const QString& text) {
    QMessageBox::critical(activeWindow(), applicationName(), text);
}

int BelvaneApplication::LastResortErrors() {
    return lastResortErrors;
}
