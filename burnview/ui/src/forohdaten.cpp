/*
 * A dialog that shows a RecordTable row by row in a sortable, read-only grid through a
 * TRecordModel. It also offers row navigation, export to a file and archiving of the record set.
 * Moving, resizing or sorting columns, or changing the current column, sets layoutChanged_. The
 * saved grid layout is applied each time the dialog is shown, and back() offers to save it. Export
 * and archive cover the grid with a progress panel that their progress callbacks advance while the
 * event loop keeps it painted. setRecords supplies the data, and the std::function members reload
 * and chooseExportFile can be replaced from outside.
 */
#include "view/forohdaten.h"

#include "view/archive.h"
#include "view/export.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <qzlib/dialogs.h>
#include <qzlib/fil.h>
#include <qzlib/init.h>
#include <qzlib/str.h>

namespace htrb::view {

TFoRohdaten::TFoRohdaten(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ansicht Rohdaten"));
    setObjectName(QStringLiteral("FoRohdaten"));
    resize(1200, 700);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Buttons land in the bar in the order of these calls. Each one's clicked signal goes to a
    // member slot or a lambda, with this as the context object.
    auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        bar->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button(QStringLiteral("zurück"), &TFoRohdaten::back);
    grid_ = new QTableView(this);
    // Clamps the target into 0 to rowCount-1 and does nothing on an empty model. For example, "<"
    // on row 0 asks for -1 and stays on 0. model_ is assigned only further down, which works
    // because move runs on clicks, after construction.
    auto move = [this](int row) {
        if (model_->rowCount() == 0) return;
        row = std::clamp(row, 0, model_->rowCount() - 1);
        grid_->selectRow(row);
        grid_->scrollTo(model_->index(row, 0));
    };
    // With no current index, navigation counts from row 0, so ">" then selects row 1.
    auto current = [this] { return grid_->currentIndex().isValid() ? grid_->currentIndex().row() : 0; };
    button(QStringLiteral("|<"), [move] { move(0); });
    button(QStringLiteral("<"), [move, current] { move(current() - 1); });
    button(QStringLiteral(">"), [move, current] { move(current() + 1); });
    button(QStringLiteral(">|"), [this, move] { move(model_->rowCount() - 1); });
    // reload is optional; while it is empty this button does nothing.
    button(QStringLiteral("aktualisieren"), [this] {
        if (reload) reload();
    });
    button(QStringLiteral("Export (XLSX, XLS, CSV)"), &TFoRohdaten::chooseAndExport);
    button(QStringLiteral("Versuch archivieren"), [this] { archive(); });
    bar->addStretch();
    layout->addLayout(bar);

    band_ = new QLabel(this);
    band_->setAlignment(Qt::AlignCenter);
    band_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(band_);
    model_ = new TRecordModel(this);
    grid_->setObjectName(QStringLiteral("Rohdatengrid"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSortingEnabled(true);
    // Rows are the font's height plus 4 pixels tall.
    grid_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView* header = grid_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSortIndicatorShown(true);
    // Section -1 starts the grid unsorted, and currentLayout then records no sort column.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &TFoRohdaten::headerMenu);
    // Each of these four signals marks the layout as changed; showEvent and applyLayout keep
    // loading a layout from counting as a change.
    connect(header, &QHeaderView::sectionMoved, this, &TFoRohdaten::markLayoutChanged);
    connect(header, &QHeaderView::sectionResized, this, &TFoRohdaten::markLayoutChanged);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &TFoRohdaten::markLayoutChanged);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            &TFoRohdaten::markLayoutChanged);
    layout->addWidget(grid_);

    // The panel is a child of the dialog but not part of its layout, so it floats over the grid
    // where showProgress places it.
    progressPanel_ = new QFrame(this);
    progressPanel_->setFrameShape(QFrame::Box);
    progressPanel_->setAutoFillBackground(true);
    auto* pl = new QVBoxLayout(progressPanel_);
    progressText_ = new QLabel(progressPanel_);
    progressBar_ = new QProgressBar(progressPanel_);
    pl->addWidget(progressText_);
    pl->addWidget(progressBar_);
    progressPanel_->resize(420, 80);
    progressPanel_->hide();

    // Save dialog by default; the filter the user picks comes back in choice.filter so that
    // ExportFileName can use it along with the path.
    chooseExportFile = [this](const QString& proposal) {
        ExportChoice choice;
        choice.path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export"), proposal,
            QStringLiteral("Excel-Arbeitsmappe (*.xlsx);;Excel 97-2003 (*.xls);;CSV (*.csv)"),
            &choice.filter);
        return choice;
    };
}

// A resize precision of 100 lets resizeColumnsToContents measure only up to 100 rows per column.
// orderRow is kept for archive().
void TFoRohdaten::setRecords(const RecordTable* table, const QString& messnr,
                             std::vector<OrderColumnText> orderRow) {
    model_->setTable(table);
    grid_->horizontalHeader()->setResizeContentsPrecision(100);
    grid_->resizeColumnsToContents();
    messnr_ = messnr;
    orderRow_ = std::move(orderRow);
    band_->setText(bandCaption());
}

QString TFoRohdaten::bandCaption() const {
    return QStringLiteral("Versuch ") + messnr_;
}

// The flag is cleared after loadLayout because sortByColumn runs with header signals unblocked and
// would otherwise mark the freshly loaded layout as changed.
void TFoRohdaten::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    loadLayout();
    layoutChanged_ = false;
    band_->setText(bandCaption());
}

void TFoRohdaten::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // The result is Rejected and unsaved layout changes are dropped, whereas back() always
        // accepts.
        reject(); // leaves without asking
        return;
    }
    QDialog::keyPressEvent(e);
}

// Walks the header in visual order and names each section through its logical index into
// GridColumns(), which holds because the model reports exactly GridColumns().size() columns. The
// sort column is stored only while the indicator points at a real section.
GridLayout TFoRohdaten::currentLayout() const {
    GridLayout layout;
    const QHeaderView* h = grid_->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        layout.columns.push_back(
            {GridColumns()[size_t(logical)].name, h->sectionSize(logical), h->isSectionHidden(logical)});
    }
    const int sorted = h->sortIndicatorSection();
    if (sorted >= 0 && sorted < h->count()) {
        layout.sortColumn = GridColumns()[size_t(sorted)].name;
        layout.descending = h->sortIndicatorOrder() == Qt::DescendingOrder;
    }
    return layout;
}

// Header signals are blocked while sections move, so loading does not call markLayoutChanged; the
// previous blocking state is restored afterwards. Named columns take visual places 0, 1, 2 and so
// on in list order, and unknown names are skipped without using a place. For example, the list [B,
// A] puts B first and A second, and the columns not listed follow them. A width of zero or less
// keeps the current width.
void TFoRohdaten::applyLayout(const GridLayout& layout) {
    QHeaderView* h = grid_->horizontalHeader();
    const bool blocked = h->blockSignals(true);
    auto logicalOf = [](const QString& name) {
        for (size_t i = 0; i < GridColumns().size(); ++i)
            if (GridColumns()[i].name == name) return int(i);
        return -1;
    };
    int visual = 0;
    for (const GridLayout::Column& c : layout.columns) {
        const int logical = logicalOf(c.name);
        if (logical < 0) continue;
        h->moveSection(h->visualIndex(logical), visual++);
        if (c.width > 0) h->resizeSection(logical, c.width);
        h->setSectionHidden(logical, c.hidden);
    }
    const int sorted = logicalOf(layout.sortColumn);
    h->blockSignals(blocked);
    if (sorted >= 0)
        grid_->sortByColumn(sorted, layout.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TFoRohdaten::loadLayout() {
    // With no stored layout the grid stays as it is.
    if (const auto layout = LoadGridLayout(GridLayoutFileName())) applyLayout(*layout);
}

void TFoRohdaten::saveLayout() {
    SaveGridLayout(GridLayoutFileName(), currentLayout());
}

void TFoRohdaten::back() {
    if (layoutChanged_) {
        // Cancel closes too, as "Nein" does.
        const qz::DialogResult r = qz::RunDialog({qz::DialogKind::YesNoCancel, QStringLiteral("Frage"),
                                                  QStringLiteral("Änderungen der Darstellung speichern ?")});
        // Only Yes saves; the dialog is accepted whatever the answer.
        if (r.answer == qz::DialogAnswer::Yes) saveLayout();
    }
    accept();
}

// One checkable entry per column in logical order, checked while the column is visible. The menu
// lives on the stack, so its actions go away once exec returns.
void TFoRohdaten::headerMenu(const QPoint& pos) {
    QHeaderView* h = grid_->horizontalHeader();
    QMenu menu(this);
    for (int logical = 0; logical < h->count(); ++logical) {
        QAction* a = menu.addAction(GridColumns()[size_t(logical)].name);
        a->setCheckable(true);
        a->setChecked(!h->isSectionHidden(logical));
        connect(a, &QAction::toggled, this, [this, h, logical](bool on) {
            h->setSectionHidden(logical, !on);
            markLayoutChanged();
        });
    }
    menu.exec(h->mapToGlobal(pos));
}

// Clears the recorded steps, centres the panel on the dialog's current size and raises it above
// the grid. processEvents lets the panel paint before the caller's long work begins.
void TFoRohdaten::showProgress(const QString& text, int maximum) {
    progressSteps_.clear();
    progressText_->setText(text);
    progressBar_->setRange(0, maximum);
    progressBar_->setValue(0);
    progressPanel_->move((width() - progressPanel_->width()) / 2, (height() - progressPanel_->height()) / 2);
    progressPanel_->show();
    progressPanel_->raise();
    QApplication::processEvents();
}

// Each reported step is kept in progressSteps_. User input is left unprocessed here, so clicks
// cannot start another action in the middle of the work.
void TFoRohdaten::progress(int record) {
    progressSteps_.push_back(record);
    progressBar_->setValue(record);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFoRohdaten::hideProgress() {
    progressPanel_->hide();
}

void TFoRohdaten::showErrorBox(const QString& text) {
    qz::RunDialog({qz::DialogKind::Error, QStringLiteral("Fehler"), text});
}

void TFoRohdaten::chooseAndExport() {
    // The proposed name is the measurement number with ".xlsx" in the export directory. An empty
    // chooseExportFile passes an empty choice on to ExportFileName.
    const QString proposal = qz::JoinPath(qz::paths().Exportpath, messnr_ + QStringLiteral(".xlsx"));
    const ExportChoice choice = chooseExportFile ? chooseExportFile(proposal) : ExportChoice{};
    const QString path = ExportFileName(choice.path, choice.filter);
    if (!path.isEmpty()) exportTo(path);
}

// Returns false without a table, or when ExportRecords throws a std::exception, whose text is then
// shown. Either way the panel is hidden and grid repaints come back on.
bool TFoRohdaten::exportTo(const QString& path) {
    const RecordTable* table = model_->table();
    if (!table) return false;
    grid_->setUpdatesEnabled(false);
    showProgress(QStringLiteral("Daten werden aufbereitet. Bitte warten sie"), table->rowCount());
    bool ok = true;
    try {
        ExportOptions o;
        o.format = FormatOfFileName(path);
        o.progress = [this](int n) { progress(n); };
        ExportRecords(*table, path, o);
    } catch (const std::exception& e) {
        ok = false;
        showErrorBox(QString::fromUtf8(e.what()));
    }
    hideProgress();
    grid_->setUpdatesEnabled(true);
    return ok;
}

// Saves the current layout without asking, then passes the columns' logical indices in visual
// order so the archive keeps what the user sees. Failure is handled as in exportTo, and the saved
// layout is loaded again at the end.
bool TFoRohdaten::archive() {
    const RecordTable* table = model_->table();
    if (!table) return false;
    showProgress(QStringLiteral("Erstelle Archiv. Bitte warten sie"), table->rowCount());
    archiving_ = true;
    saveLayout();
    bool ok = true;
    try {
        ArchiveInput in;
        in.messnr = messnr_;
        in.orderRow = orderRow_;
        in.table = table;
        const QHeaderView* h = grid_->horizontalHeader();
        for (int visual = 0; visual < h->count(); ++visual)
            in.columnOrder.push_back(h->logicalIndex(visual));
        in.separator = qz::formats().listSeparator;
        in.progress = [this](int n) { progress(n); };
        WriteArchive(ArchiveFileName(messnr_), in);
    } catch (const std::exception& e) {
        ok = false;
        showErrorBox(QString::fromUtf8(e.what()));
    }
    archiving_ = false;
    hideProgress();
    loadLayout();
    return ok;
}

} // namespace htrb::view
