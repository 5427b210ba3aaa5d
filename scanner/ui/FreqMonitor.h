#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QAction;
class QListWidget;
class QMenu;
class TForm1;

// The frequency monitor: every peak frequency found so far, in ascending
// numeric order, refreshed after each sweep while the window is shown.
class TForm2 : public QWidget {
public:
    explicit TForm2(TForm1& main);

    QListWidget* FMListBox = nullptr;
    QMenu* FLPopupMenu = nullptr;
    QAction* Clearlist1 = nullptr;
    QAction* Savelisttofile1 = nullptr;

    // Replaces the list box items.
    void ShowEntries(const std::vector<std::string>& entries);

    void FMListBoxDblClick();
    void Clearlist1Click();
    void Savelisttofile1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1& m_main;
};
