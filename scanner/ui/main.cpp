#include "BelvaneApplication.h"
#include "MainWindow.h"

#include <QFileInfo>

int main(int argc, char** argv) {
    BelvaneApplication app(argc, argv);
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    // Settings file: the executable's own path with the extension ".ini".
    const QString folder = executable.absolutePath() + '/';
    MainWindow form(folder, folder + executable.completeBaseName() + ".ini");
    form.show();
    return app.exec();
}
