#include "BelvaneApplication.h"
#include "MainForm.h"

#include <QFileInfo>

int main(int argc, char** argv) {
    BelvaneApplication app(argc, argv);
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    // Settings file: the executable's own path with the extension ".ini".
    const QString folder = executable.absolutePath() + '/';
    TForm1 form(folder, folder + executable.completeBaseName() + ".ini");
    form.show();
    return app.exec();
}
