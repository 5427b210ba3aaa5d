#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QListWidget;
class QMenu;

// The frequency monitor: every peak frequency found so far, in ascending
// numeric order, refreshed after each sweep while the window is shown. The
// list itself belongs to the main window; this window shows it and asks the
// main window to clear or save it.
class FrequencyMonitorWindow : public QWidget {
    Q_OBJECT

public:
    explicit FrequencyMonitorWindow(const QFont& font);

    // Replaces the list box items.
    void ShowEntries(const std::vector<std::string>& entries);

signals:
    // "Clear list", after the list box was emptied.
    void listCleared();
    // "Save list to file...".
    void saveListRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FMListBoxDblClick();
    void Clearlist1Click();

    QListWidget* m_listBox = nullptr; // FMListBox
    QMenu* m_popupMenu = nullptr;     // FLPopupMenu
};
