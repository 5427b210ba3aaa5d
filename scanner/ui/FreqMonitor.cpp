/*
 * Shows the monitored frequencies in a window of their own and lets the user copy, clear or save
 * them. ShowEntries only fills the list box; the list proper and the save dialog belong to the
 * main form, so clearing and saving work on that form's objects. The user's actions reach their
 * methods through Guarded or RunHandler.
 */
#include "FreqMonitor.h"

#include "HandlerBoundary.h"
#include "MainForm.h"
#include "Widgets.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

// Has no Qt parent, so the main form doesn't delete it as a child; `main` must outlive it, as the
// handlers keep using it.
TForm2::TForm2(TForm1& main) : QWidget(nullptr, Qt::Window), m_main(main) {
    setObjectName("Form2");
    setWindowTitle("freq monitor");
    setFont(main.font());
    resize(199, 296);

    FMListBox = new QListWidget(this);
    FMListBox->setObjectName("FMListBox");
    FMListBox->setToolTip("Double click = copy to clipboard");
    FMListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of a list widget arrive at its viewport, so a filter on the list itself would
    // miss the double click.
    FMListBox->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FMListBox);

    FLPopupMenu = new QMenu(this);
    FLPopupMenu->setObjectName("FLPopupMenu");
    Clearlist1 = FLPopupMenu->addAction("Clear list");
    Clearlist1->setObjectName("Clearlist1");
    Savelisttofile1 = FLPopupMenu->addAction("Save list to file...");
    Savelisttofile1->setObjectName("Savelisttofile1");
    connect(Clearlist1, &QAction::triggered, this, Guarded([this] { Clearlist1Click(); }));
    connect(Savelisttofile1, &QAction::triggered, this,
            Guarded([this] { Savelisttofile1Click(); }));
    connect(FMListBox, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& at) { FLPopupMenu->popup(FMListBox->mapToGlobal(at)); }));
}

void TForm2::ShowEntries(const std::vector<std::string>& entries) {
    QStringList items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::string& entry : entries)
        items.append(QString::fromStdString(entry));
    FMListBox->clear();
    FMListBox->addItems(items);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FMListBox->viewport() && event->type() == QEvent::MouseButtonDblClick)
        RunHandler([this] { FMListBoxDblClick(); });
    // The event is only observed here, and the list still handles it.
    return QWidget::eventFilter(watched, event);
}

void TForm2::FMListBoxDblClick() {
    const QList<QListWidgetItem*> selected = FMListBox->selectedItems();
    // Without a selection the clipboard keeps its contents.
    if (selected.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(selected.first()->text());
}

void TForm2::Clearlist1Click() {
    // Saving reads this list and not the box, so the two are emptied together.
    m_main.MonitorList.clear();
    FMListBox->clear();
}

void TForm2::Savelisttofile1Click() {
    QFileDialog* dialog = m_main.SaveDialog1;
    const QStringList filters = dialog->nameFilters();
    m_main.SaveDialog1FileName.clear();
    SetDialogFileName(*dialog, QString());
    // Takes the second filter, so the dialog must have at least two.
    dialog->selectNameFilter(filters.at(1));
    // A name typed without extension gets the one of the text-file filter.
    dialog->setDefaultSuffix("txt");
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    // Read while the suffix is still "txt", because Qt may add it when the names are asked for.
    // The dialog is shared with the main form, so suffix and filter are set back afterwards, also
    // after a cancel.
    const QStringList files = dialog->selectedFiles();
    dialog->setDefaultSuffix("ini");
    if (confirmed && !files.isEmpty()) {
        m_main.SaveDialog1FileName = files.first();
        m_main.MonitorList.saveToFile(files.first().toStdString());
    }
    dialog->selectNameFilter(filters.at(0));
}
