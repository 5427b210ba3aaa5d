// Drives an installed belvane as a user would, for the install test: loaded
// into the program with LD_PRELOAD, it finds the window's controls by their
// object names once the application is up, presses START, waits for one
// sweep, stops, saves the pictures and closes the window. The last status
// text (or an error box's text) goes to the file named by
// BELVANE_DRIVER_REPORT. With BELVANE_DRIVER_REPLAY set it presses nothing:
// the program was started with --replay, and once the replay is over the
// report holds the "Replaying ..." texts the status bar showed, in order,
// one a line, before the window is closed. Only Qt is linked; nothing of
// belvane's own.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {

// Longest the whole run may take on a loaded machine.
constexpr int kTimeoutMs = 120000;

template <class T> T* Find(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && qobject_cast<T*>(top))
            return qobject_cast<T*>(top);
        if (T* child = top->findChild<T*>(name))
            return child;
    }
    return nullptr;
}

void Report(const QString& text) {
    QFile file(qEnvironmentVariable("BELVANE_DRIVER_REPORT"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8() + "\n");
}

// Queued, so that the sweep loop a click starts never runs inside the timer.
void Click(const char* name) {
    if (auto* button = Find<QAbstractButton>(name))
        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

QString Status() {
    const QLabel* panel = Find<QLabel>("StatusPanel0");
    return panel != nullptr ? panel->text() : QString();
}

enum class Step { Start, Sweeping, Saving, Replaying, Closing };

void Drive() {
    auto* timer = new QTimer(qApp);
    auto step = std::make_shared<Step>(
        qEnvironmentVariableIsEmpty("BELVANE_DRIVER_REPLAY") ? Step::Start : Step::Replaying);
    auto replayed = std::make_shared<QStringList>();
    QObject::connect(timer, &QTimer::timeout, [step, replayed] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                Report("error box: " + box->text());
                std::_Exit(3);
            }
        }
        QWidget* window = Find<QWidget>("Form1");
        if (window == nullptr || !window->isVisible())
            return;
        switch (*step) {
        case Step::Start:
            Click("StartStop");
            *step = Step::Sweeping;
            break;
        case Step::Sweeping:
            if (Status() == "Ready...") {
                Click("StartStop"); // STOP: the loop ends after this sweep
                Click("SavePicturesToFiles");
                *step = Step::Saving;
            }
            break;
        case Step::Saving:
            if (Status().startsWith("Spectrum and waterfall saved")) {
                Report(Status());
                QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
                *step = Step::Closing;
            }
            break;
        case Step::Replaying:
            if (Status().startsWith("Replaying") && !replayed->contains(Status())) {
                replayed->append(Status());
            } else if (Status() == "Ready..." && !replayed->isEmpty()) {
                Report(replayed->join('\n'));
                QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
                *step = Step::Closing;
            }
            break;
        case Step::Closing:
            break;
        }
    });
    timer->start(20);
    QTimer::singleShot(kTimeoutMs, qApp, [] {
        Report("timed out; status: " + Status());
        std::_Exit(4);
    });
}

// Runs for every application object; only the window's application is driven
// (belvane reads its command line with a core application first).
void OnApplication() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        QTimer::singleShot(0, qApp, Drive);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(OnApplication)
