// The main window in installed mode: the file dialogs start in the folder used
// last, which the settings file keeps in a section of its own.
#include "UiTestSupport.h"

#include <belvane/locations.h>

namespace {

class InstalledTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(folder + "home/Documents"));
        ASSERT_TRUE(QDir().mkpath(folder + "presets"));
        environment.home = (folder + "home").toStdString();
        environment.tmpDir = (folder + "home").toStdString();
    }

    MainWindow& makeInstalledForm() {
        form = std::make_unique<MainWindow>(
            belvane::InstalledLocations((folder + "bin/").toStdString(), "belvane.ini", environment,
                                        {"", (folder + "home/Documents").toStdString()}));
        form->show();
        return *form;
    }

    // The folder the preset dialog starts in; the dialog is cancelled.
    QString openDialogFolder() {
        QString shown;
        DialogDriver<QFileDialog> look([&](QFileDialog* dialog) {
            shown = QDir(dialog->directory()).absolutePath() + '/';
            dialog->reject();
        });
        item("Loadpreset1")->trigger();
        return shown;
    }

    belvane::Environment environment;
};

TEST_F(InstalledTest, FileDialogsStartInTheFolderUsedLast) {
    writeFile("presets/band.ini", "[App]\nFromMHZ=88000000\n");
    makeInstalledForm();
    EXPECT_EQ(openDialogFolder(), folder + "home/Documents/");

    DialogDriver<QFileDialog> open(
        [&](QFileDialog* dialog) { chooseFile(dialog, folder + "presets/band.ini"); });
    item("Loadpreset1")->trigger();
    ASSERT_EQ(open.seen(), 1);
    EXPECT_EQ(field("FromMHZ")->value(), 88000000);
    ASSERT_TRUE(form->close());

    // The settings file was made on close, with the folder in [Dialogs]
    // after the settings, so the keys of [App] keep their order.
    const QByteArray settings = readFile("home/.config/belvane/belvane.ini");
    EXPECT_TRUE(settings.startsWith("[App]\n")) << settings.toStdString();
    EXPECT_TRUE(settings.endsWith("[Dialogs]\nLastFolder=" + (folder + "presets").toUtf8() + "\n"))
        << settings.toStdString();
    EXPECT_EQ(QFile::permissions(folder + "home/.config/belvane") & 0x0077, 0);

    makeInstalledForm();
    EXPECT_EQ(openDialogFolder(), folder + "presets/");
    ASSERT_TRUE(form->close());

    // A folder that has gone since: the documents folder again.
    ASSERT_TRUE(QDir(folder + "presets").removeRecursively());
    makeInstalledForm();
    EXPECT_EQ(openDialogFolder(), folder + "home/Documents/");
}

} // namespace
