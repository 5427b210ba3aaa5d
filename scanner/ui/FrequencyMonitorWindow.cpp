/*
 * Builds a small top-level window around a list box and its context menu. ShowEntries fills in the
 * texts the owner passes, a double click copies the selected one to the clipboard, and both menu
 * items end in signals, so the owner does the work on its own list. Menu and list signals run
 * through Guarded and the double click through RunHandler, so an exception ends at the handler.
 */
#include "FrequencyMonitorWindow.h"

#include "HandlerBoundary.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

FrequencyMonitorWindow::FrequencyMonitorWindow(const QFont& font) : QWidget(nullptr, Qt::Window) {
    setObjectName("Form2");
    setWindowTitle("freq monitor");
    setFont(font);
    resize(199, 296);

    m_listBox = new QListWidget(this);
    m_listBox->setObjectName("FMListBox");
    m_listBox->setToolTip("Double click = copy to clipboard");
    m_listBox->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listBox->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_listBox);

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName("FLPopupMenu");
    QAction* clear = m_popupMenu->addAction("Clear list");
    clear->setObjectName("Clearlist1");
    QAction* save = m_popupMenu->addAction("Save list to file...");
    save->setObjectName("Savelisttofile1");
    connect(clear, &QAction::triggered, this, Guarded([this] { Clearlist1Click(); }));
    connect(save, &QAction::triggered, this, Guarded([this] { emit saveListRequested(); }));
    connect(m_listBox, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& at) { m_popupMenu->popup(m_listBox->mapToGlobal(at)); }));
}

void FrequencyMonitorWindow::ShowEntries(const std::vector<std::string>& entries) {
    QStringList items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::string& entry : entries) {
        items.append(QString::fromStdString(entry));
    }
    // Clearing also drops the selection, so after a refresh there is nothing to copy until another
    // item is clicked.
    m_listBox->clear();
    m_listBox->addItems(items);
}

bool FrequencyMonitorWindow::eventFilter(QObject* watched, QEvent* event) {
    // An item view gets its mouse events through the viewport, so the filter sits there and not on
    // the list box itself.
    if (watched == m_listBox->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        RunHandler([this] { FMListBoxDblClick(); });
    }
    return QWidget::eventFilter(watched, event);
}

void FrequencyMonitorWindow::FMListBoxDblClick() {
    const QList<QListWidgetItem*> selected = m_listBox->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(selected.first()->text());
}

void FrequencyMonitorWindow::Clearlist1Click() {
    m_listBox->clear();
    emit listCleared();
}
