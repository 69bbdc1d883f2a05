/*
 * Provides the evaluation main window. It shows one test order at a time: the order's header
 * values, its record count and record gaps, and charts of its records. Choosing an order in the
 * combo box runs readOrder, which reads the order row and fills the header, and then load, which
 * waits in a nested event loop for the records and hands them to the charts and the raw-data
 * dialog. Checked curve items and positions decide what the charts show: visibilityRule applies
 * settings_ and the checks after every change. The same window starts back-fills from files, PDF
 * reports, the change trail, and the axis and chart dialogs. The flags closing_, backfilling_,
 * updatingChecks_ and rebuild_ keep those paths from running into each other.
 */
#include "view/foauswertung.h"

#include "view/dumpfile.h"
#include "view/importrecords.h"
#include "view/loader.h"
#include "view/orderheader.h"
#include "view/orderreport.h"
#include "view/orders.h"
#include "view/report/document.h"

#include <records/shownstatus.h>
#include <records/texts.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <qzlib/dialogs.h>
#include <qzlib/fil.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/log.h>
#include <qzlib/msg.h>
#include <qzlib/timer.h>
#include <records/gaps.h>

namespace htrb::view {
namespace {

// The record numbers lost on the way to the database: "5, 7-9, 12 (5 Sätze)", or "keine".
QString GapsText(const RecordTable& records) {
    // SATZNR values arrive as doubles and are cut to ints before the gap search.
    const std::span<const double> numbers = records.numbers(QStringLiteral("SATZNR"));
    std::vector<int> stored;
    stored.reserve(numbers.size());
    for (const double n : numbers)
        stored.push_back(int(n));
    const std::vector<RecordGap> gaps = FindRecordGaps(std::move(stored));
    // The "%1 (%2 %3)" form appears only when at least one gap exists. A single missing record
    // takes the singular "Satz".
    if (gaps.empty()) return QStringLiteral("keine");
    const int missing = MissingRecordCount(gaps);
    return QStringLiteral("%1 (%2 %3)")
        .arg(FormatRecordGaps(gaps))
        .arg(missing)
        .arg(missing == 1 ? QStringLiteral("Satz") : QStringLiteral("Sätze"));
}

// Labels show the captions' sub-scripts as rich text.
QString richCaption(const QString& caption) {
    // Lower-cases both the opening and the closing tag, since "</SUB>" contains "SUB>". For
    // example, "U<SUB>F</SUB>" becomes "U<sub>F</sub>".
    return QString(caption).replace("SUB>", "sub>");
}

} // namespace

TFoAuswertung::TFoAuswertung(TDMhtrb& dm, TFoRohdaten* rohdaten, TFoAchse* axisDialog,
                             TFoChartSettings* settingsDialog, QWidget* parent)
    : QMainWindow(parent), dm_(dm), rohdaten_(rohdaten), axisDialog_(axisDialog),
      settingsDialog_(settingsDialog) {
    // The combo box, the curve list, the position list and the gaps label also carry object names.
    setObjectName(QStringLiteral("FoAuswertung"));
    setWindowTitle(qz::program().Produkinfo);
    setMinimumSize(1024, 800);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(buildButtons());
    layout->addWidget(buildHeader());
    auto* body = new QHBoxLayout;
    body->addWidget(buildSelection());
    charts_ = new TChartPanel(central);
    chartEditor_ = new TFoChartEditor(this);
    body->addWidget(charts_, 1);
    layout->addLayout(body, 1);
    setCentralWidget(central);
    // A filter on the whole application lets End and Enter be caught before the focused control
    // handles them. eventFilter keeps the End key to widgets of this window.
    QApplication::instance()->installEventFilter(this); // key presses before the controls

    // Creation: everything selected, then the stored chart settings (with the curve items).
    remembered_.fill(true);
    // setPositionChecks gives the position items their check state; buildSelection created them
    // without one.
    setPositionChecks(remembered_);
    LoadChartSettings(settings_);
    // updatingChecks_ keeps the per-item itemChanged signals from running curvesChanged and
    // visibilityRule once for each item.
    updatingChecks_ = true;
    for (int i = 0; i < kCurveItems; ++i)
        kurven_->item(i)->setCheckState(settings_.items[i] ? Qt::Checked : Qt::Unchecked);
    updatingChecks_ = false;
    charts_->applySettings(settings_);
    // No order is loaded yet, so the charts start without records.
    charts_->setCurves(nullptr, settings_);
    visibilityRule();

    // These hooks are member function objects. Each place that uses one first checks that it is
    // set, and an unset hook counts as no files, no path or no choice.
    chooseBackfillFiles = [this] {
        return QFileDialog::getOpenFileNames(
            this, QStringLiteral("nachtragen"), qz::paths().Temppath,
            QStringLiteral("Textdateien (*.txt);;Protokolle (*.LOG *.log);;Alle (*)"));
    };
    chooseReportFile = [this](const QString& proposal) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Bericht"), proposal,
                                            QStringLiteral("PDF-Dateien (*.pdf)"));
    };
    openReport = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // A cancelled choice gives nullopt, and makeReport then writes no report.
    chooseCriteria = [this](const QStringList& names) -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getItem(
            this, QStringLiteral("Bericht"), QStringLiteral("Bewertungskriterien:"), names, 0, false, &ok);
        if (!ok) return std::nullopt;
        return name;
    };
    connect(charts_, &TChartPanel::settingsRequested, this, &TFoAuswertung::editChartSettings);
    connect(charts_, &TChartPanel::axisClicked, this, &TFoAuswertung::editAxis);
    connect(charts_, &TChartPanel::chartDoubleClicked, this, &TFoAuswertung::editChart);
    fillOrderList();
    // The raw-data dialog asks for a reload through refresh(), which also reads the order row
    // again.
    rohdaten_->reload = [this] { refresh(); };
}

QWidget* TFoAuswertung::buildButtons() {
    auto* bar = new QWidget(this);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(0, 0, 0, 0);
    auto* close = new QPushButton(QStringLiteral("&Schließen"), bar);
    refreshButton_ = new QPushButton(QStringLiteral("aktualisieren"), bar);
    rawButton_ = new QPushButton(QStringLiteral("Rohdaten und Datenexport"), bar);
    backfillButton_ = new QPushButton(QStringLiteral("nachtragen"), bar);
    reportButton_ = new QPushButton(QStringLiteral("Bericht"), bar);
    trailButton_ = new QPushButton(QStringLiteral("Protokoll"), bar);
    for (QPushButton* b : {close, refreshButton_, rawButton_, backfillButton_, reportButton_, trailButton_})
        l->addWidget(b);
    l->addStretch();
    // Every button but "Schließen" waits for an order. chooseOrder and load enable them.
    for (QPushButton* b : {refreshButton_, rawButton_, backfillButton_, reportButton_, trailButton_})
        b->setEnabled(false);
    connect(close, &QPushButton::clicked, this, &TFoAuswertung::closeProgram);
    connect(refreshButton_, &QPushButton::clicked, this, &TFoAuswertung::refresh);
    connect(rawButton_, &QPushButton::clicked, this, [this] {
        rohdaten_->setRecords(data_.get(), order_.MESSNR, orderRow_);
        rohdaten_->exec();
    });
    connect(backfillButton_, &QPushButton::clicked, this, &TFoAuswertung::backfill);
    connect(reportButton_, &QPushButton::clicked, this, &TFoAuswertung::makeReport);
    connect(trailButton_, &QPushButton::clicked, this, &TFoAuswertung::showTrail);
    return bar;
}

QWidget* TFoAuswertung::buildHeader() {
    auto* panel = new QGroupBox(this);
    auto* grid = new QGridLayout(panel);
    grid->addWidget(new QLabel(QStringLiteral("Mess-Nr."), panel), 0, 0);
    lookupAuftrag_ = new QComboBox(panel);
    lookupAuftrag_->setObjectName(QStringLiteral("LookupAuftrag"));
    lookupAuftrag_->setMaxVisibleItems(20);
    lookupAuftrag_->setMinimumWidth(160);
    grid->addWidget(lookupAuftrag_, 0, 1);
    // Keyboard search passes over many orders on its way: an order is loaded once the choice
    // settles (Enter, a pick in the list, or a pause), not at every key.
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(lookupAuftrag_, &QComboBox::currentTextChanged, settle_, qOverload<>(&QTimer::start));
    connect(settle_, &QTimer::timeout, this, [this] { chooseOrder(lookupAuftrag_->currentText()); });
    connect(lookupAuftrag_, &QComboBox::activated, this, [this] {
        // Only a pick from the open list counts. activated without the popup open is left to the
        // timer or to Enter.
        if (lookupAuftrag_->view()->isVisible()) takeChoice();
    });
    lookupAuftrag_->installEventFilter(this);
    // Every header value shows whole: the widest texts a field can hold set the width of all.
    int valueWidth = 120;
    // The widest texts a header label can show, such as a voltage pair, a long temperature caption
    // and every status text, set one common minimum width. 12 pixels are added for the frame.
    QStringList widest{QStringLiteral("1200,0 V / 1200,0 V"), QStringLiteral("Gehäuse-Temperatur")};
    widest << ShownStatusTexts();
    for (const QString& text : widest)
        valueWidth = std::max(valueWidth, panel->fontMetrics().horizontalAdvance(text) + 12);
    int n = 0;
    for (const HeaderField& f : OrderHeaderFields()) {
        ++n;
        // n counts from 1, so the fields follow the lookup in row 0 of column 0. n = 1 goes to row
        // 1, column 0; n = 3 to row 3, column 0; n = 4 to row 0, column 2. Four rows make up each
        // pair of columns.
        const int row = n % 4, col = 2 * (n / 4);
        auto* value = new QLabel(panel);
        value->setFrameShape(QFrame::StyledPanel);
        value->setMinimumWidth(valueWidth);
        value->setObjectName(QStringLiteral("Kopfwert"));
        grid->addWidget(new QLabel(richCaption(f.caption), panel), row, col);
        grid->addWidget(value, row, col + 1);
        // Labels are looked up by caption in showHeader and headerText, so captions must be
        // unique.
        header_[f.caption] = value;
    }
    setTempCaption_ = new QLabel(panel);
    setTempValue_ = new QLabel(panel);
    setTempValue_->setFrameShape(QFrame::StyledPanel);
    // Columns 8 and 9 hold the set temperature, the record count and the gaps, to the right of the
    // header fields.
    grid->addWidget(setTempCaption_, 0, 8);
    grid->addWidget(setTempValue_, 0, 9);
    recordCount_ = new QLabel(panel);
    grid->addWidget(recordCount_, 1, 8, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Lücken"), panel), 2, 8);
    gaps_ = new QLabel(panel);
    gaps_->setObjectName(QStringLiteral("Luecken"));
    gaps_->setFrameShape(QFrame::StyledPanel);
    gaps_->setMinimumWidth(160);
    gaps_->setWordWrap(true);
    grid->addWidget(gaps_, 2, 9);
    return panel;
}

QWidget* TFoAuswertung::buildSelection() {
    auto* panel = new QWidget(this);
    panel->setFixedWidth(150);
    auto* l = new QVBoxLayout(panel);
    auto* curves = new QGroupBox(QStringLiteral("Auswahl Kurve"), panel);
    auto* cl = new QVBoxLayout(curves);
    kurven_ = new QListWidget(curves);
    kurven_->setObjectName(QStringLiteral("Kurven"));
    for (const QString& t : CurveItemTexts()) {
        auto* item = new QListWidgetItem(t, kurven_);
        item->setCheckState(Qt::Checked);
    }
    auto* allCurvesButton = new QPushButton(QStringLiteral("Alle &ein"), curves);
    cl->addWidget(kurven_);
    cl->addWidget(allCurvesButton);
    l->addWidget(curves, 3);
    auto* positions = new QGroupBox(QStringLiteral("Auswahl Prüfling"), panel);
    auto* pl = new QVBoxLayout(positions);
    kanaele_ = new QListWidget(positions);
    kanaele_->setObjectName(QStringLiteral("Kanaele"));
    for (int p = 1; p <= kPositionCount; ++p)
        new QListWidgetItem(QStringLiteral(" %1").arg(p), kanaele_);
    auto* on = new QPushButton(QStringLiteral("Alle &ein"), positions);
    auto* off = new QPushButton(QStringLiteral("Alle &aus"), positions);
    toggle_ = new QCheckBox(QStringLiteral("toggle"), positions);
    for (QWidget* w : std::initializer_list<QWidget*>{kanaele_, on, off, toggle_})
        pl->addWidget(w);
    l->addWidget(positions, 2);
    connect(kurven_, &QListWidget::itemChanged, this, [this] {
        // Changes made by the code under updatingChecks_ are ignored here. Only clicks and
        // setCurveItem reach curvesChanged.
        if (!updatingChecks_) curvesChanged();
    });
    connect(kanaele_, &QListWidget::itemChanged, this, [this] {
        if (!updatingChecks_) positionsChanged();
    });
    connect(allCurvesButton, &QPushButton::clicked, this, &TFoAuswertung::allCurves);
    connect(on, &QPushButton::clicked, this, [this] { allPositions(true); });
    connect(off, &QPushButton::clicked, this, [this] { allPositions(false); });
    return panel;
}

void TFoAuswertung::fillOrderList() {
    const QString chosen = lookupAuftrag_->currentText();
    // Blocking signals keeps the rebuilt list from starting the settle timer and loading an order.
    const bool blocked = lookupAuftrag_->blockSignals(true);
    lookupAuftrag_->clear();
    // The empty first entry means no order: chooseOrder with an empty text disables the buttons
    // and loads nothing.
    lookupAuftrag_->addItem(QString());
    lookupAuftrag_->addItems(OrderNumbers(dm_.htrbDB()));
    // Selects the text chosen before again, if the newly read list still holds it.
    lookupAuftrag_->setCurrentText(chosen);
    lookupAuftrag_->blockSignals(blocked);
}

void TFoAuswertung::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The first activation lays out the charts once the window is shown. A close already under way
    // skips this.
    if (firstActivation_ && !closing_) {
        firstActivation_ = false;
        charts_->layoutCharts(GroupsOf(checkedItems()));
        // Without a window manager to maximize it, the window still opens as large as the screen
        // allows and never smaller than its header needs.
        if (const QScreen* s = screen()) resize(s->availableGeometry().size().expandedTo(minimumSizeHint()));
        showMaximized();
    }
}

void TFoAuswertung::chooseOrder(const QString& messnr) {
    // No order change while a back-fill runs or the program closes. A back-fill writes into the
    // order it copied.
    if (closing_ || backfilling_) return;
    loads_.cancel(); // the records of the order chosen before are no longer wanted
    // When called from the timer, the text already matches. Any other caller has the combo set
    // without signals, so no second load is started.
    if (lookupAuftrag_->currentText() != messnr) {
        const bool blocked = lookupAuftrag_->blockSignals(true);
        lookupAuftrag_->setCurrentText(messnr);
        lookupAuftrag_->blockSignals(blocked);
    }
    const bool chosen = !messnr.isEmpty();
    // The report button is disabled for an empty choice too, and load enables it again once the
    // records are in.
    reportButton_->setEnabled(false); // until this order's records are loaded
    for (QPushButton* b : {refreshButton_, rawButton_, backfillButton_, trailButton_})
        b->setEnabled(chosen);
    if (!chosen) return;
    if (!readOrder(messnr)) return;
    // Lets the new header paint before the records load.
    QApplication::processEvents();
    charts_->layoutCharts(GroupsOf(checkedItems()));
    // A choice made while this order loaded has taken over the window.
    if (!load() && order_.MESSNR != messnr) return;
    qz::SetVar(QStringLiteral("AktAuftrag"), messnr);
}

// The order row as the database holds it now; an order renamed or deleted since the list was read
// is said so, the list is read again and nothing of the order shown before stays on the screen.
// The number is a copy: forgetting the order clears the one it may come from.
bool TFoAuswertung::readOrder(QString messnr) {
    TAuftragskopf found;
    std::vector<OrderColumnText> row;
    const DbResult result = dm_.FindOrderByNumber(messnr, found);
    // Database errors other than not-found end here. NotFound goes on with an empty row, so the
    // order counts as renamed or deleted.
    if (result.status != DbStatus::Ok && result.status != DbStatus::NotFound) return false; // shown there
    try {
        if (result.ok()) row = OrderRowTexts(dm_.htrbDB(), found.AUFTRAGKEY);
    } catch (const fb::Error& e) {
        qz::ShowError(QStringLiteral("Auftrag %1 nicht lesbar<BR>%2").arg(messnr, e.serverText()));
        return false;
    }
    if (row.empty()) {
        forgetOrder();
        qz::ShowNotice(QStringLiteral("Auftrag %1 nicht gefunden (umbenannt oder gelöscht).<BR>"
                                      "Die Liste der Aufträge ist neu gelesen.")
                           .arg(messnr));
        return false;
    }
    // order_ and orderRow_ change only after a successful read. After a failure the window keeps
    // the previous order, unless forgetOrder cleared it.
    order_ = found;
    orderRow_ = std::move(row);
    showHeader();
    return true;
}

void TFoAuswertung::forgetOrder() {
    order_ = {};
    orderRow_.clear();
    // The charts and the raw-data dialog let go of the records before data_ frees them.
    charts_->setCurves(nullptr, settings_);
    rohdaten_->setRecords(nullptr, QString(), {});
    data_.reset();
    for (auto& [caption, label] : header_)
        label->clear();
    setTempCaption_->clear();
    setTempValue_->clear();
    recordCount_->clear();
    for (QPushButton* b : {refreshButton_, rawButton_, backfillButton_, trailButton_})
        b->setEnabled(false);
    const bool blocked = lookupAuftrag_->blockSignals(true);
    // The index is set to 0 before and after fillOrderList: that method puts back the text current
    // before the list is rebuilt, and it must put back the empty entry.
    lookupAuftrag_->setCurrentIndex(0);
    fillOrderList();
    lookupAuftrag_->setCurrentIndex(0);
    lookupAuftrag_->blockSignals(blocked);
    visibilityRule();
}

void TFoAuswertung::showHeader() {
    for (const HeaderField& f : OrderHeaderFields())
        header_[f.caption]->setText(HeaderText(f, order_, orderRow_));
    const SetTemperature t = SetTemperatureOf(order_);
    setTempCaption_->setText(t.caption);
    setTempValue_->setText(t.text);
}

QString TFoAuswertung::headerText(const QString& name) const {
    // "Tsoll" is not a header field. It is the set-temperature caption and value joined by a
    // space. Any other unknown name gives an empty text.
    if (name == QLatin1String("Tsoll")) return setTempCaption_->text() + u' ' + setTempValue_->text();
    const auto it = header_.find(name);
    return it == header_.end() ? QString() : it->second->text();
}

QString TFoAuswertung::recordCountText() const {
    return recordCount_->text();
}
QString TFoAuswertung::gapsText() const {
    return gaps_->text();
}
bool TFoAuswertung::buttonsEnabled() const {
    // The raw-data button stands for the order buttons, which are enabled and disabled together.
    return rawButton_->isEnabled();
}

bool TFoAuswertung::load() {
    // A report must not pair the header of one order with the records of another: a click
    // that arrives while the records change is not taken.
    reportButton_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The window waits here for its records, taking input meanwhile: a choice of another order
    // (or "aktualisieren") starts a load that cancels this one, whose records are dropped.
    RecordLoads::Result result;
    // The callback may run during start() itself. The flag then keeps exec() from waiting for a
    // quit that has already happened.
    bool ended = false;
    QEventLoop wait;
    loads_.start(dm_.htrbDB().params(), order_.AUFTRAGKEY, [&](RecordLoads::Result r) {
        result = std::move(r);
        ended = true;
        wait.quit();
    });
    if (!ended) wait.exec();
    QApplication::restoreOverrideCursor();
    // A load that a newer load replaced ends silently. Its records are not used.
    if (result.superseded) return false;
    if (!result.table) {
        qz::RunDialog({qz::DialogKind::Error, QStringLiteral("Fehler"), result.error});
        return false;
    }
    std::unique_ptr<RecordTable> loaded = std::move(result.table);
    // The count and gaps are shown first, and processEvents paints them before the slower curve
    // update.
    recordCount_->setText(QString::number(loaded->rowCount()) + QStringLiteral(" Sätze"));
    gaps_->setText(GapsText(*loaded));
    QApplication::processEvents();
    // The curves move to the new arrays before the old ones go.
    charts_->setCurves(loaded.get(), settings_);
    rohdaten_->setRecords(loaded.get(), order_.MESSNR, orderRow_);
    // Replacing data_ frees the previous table, which no longer has any user at this point.
    data_ = std::move(loaded);
    // The report uses this copy, so it pairs these records with the order they were loaded for
    // even after another order is chosen.
    reportOrder_ = order_;
    reportButton_->setEnabled(true);
    // The curves have just been built from the new data, so a pending rebuild is no longer needed.
    rebuild_ = false;
    visibilityRule();
    return true;
}

// "aktualisieren": the order row too, so that status and remaining time follow a running test.
void TFoAuswertung::refresh() {
    // When the order can no longer be read, nothing is loaded. readOrder has already shown why, or
    // cleared the window.
    if (!readOrder(order_.MESSNR)) return;
    load();
    fillOrderList();
}

void TFoAuswertung::rebuildCurves() {
    charts_->applySettings(settings_);
    charts_->setCurves(data_.get(), settings_);
    rebuild_ = false;
}

void TFoAuswertung::visibilityRule() {
    // A pending rebuild runs first, so that visibility and layout apply to the curves that will be
    // shown.
    if (rebuild_) rebuildCurves();
    charts_->applySettings(settings_);
    charts_->applyCurveStyle(settings_);
    charts_->setVisibility(checkedItems(), remembered_);
    charts_->layoutCharts(GroupsOf(checkedItems()));
}

ItemFlags TFoAuswertung::checkedItems() const {
    ItemFlags items{};
    for (int i = 0; i < kCurveItems; ++i)
        items[i] = kurven_->item(i)->checkState() == Qt::Checked;
    return items;
}

PositionFlags TFoAuswertung::checkedPositions() const {
    PositionFlags p{};
    for (int i = 0; i < kPositionCount; ++i)
        p[i] = kanaele_->item(i)->checkState() == Qt::Checked;
    return p;
}

void TFoAuswertung::setPositionChecks(const PositionFlags& p) {
    updatingChecks_ = true;
    for (int i = 0; i < kPositionCount; ++i)
        kanaele_->item(i)->setCheckState(p[i] ? Qt::Checked : Qt::Unchecked);
    updatingChecks_ = false;
}

void TFoAuswertung::curvesChanged() {
    settings_.items = checkedItems();
    visibilityRule();
}

void TFoAuswertung::positionsChanged() {
    // PositionsAfterClick computes the new set from the remembered set, the current checks and the
    // toggle box. The checks are then rewritten from it, so the list always shows the remembered
    // set.
    remembered_ = PositionsAfterClick(remembered_, checkedPositions(), toggle_->isChecked());
    setPositionChecks(remembered_);
    visibilityRule();
}

void TFoAuswertung::setCurveItem(int item, bool checked) {
    // Not under updatingChecks_, so the item's itemChanged runs curvesChanged as a click would.
    kurven_->item(item)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TFoAuswertung::clickPosition(int position, bool checked) {
    // position is 1-based: position 1 is item 0.
    kanaele_->item(position - 1)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TFoAuswertung::allCurves() {
    updatingChecks_ = true;
    for (int i = 0; i < kCurveItems; ++i)
        kurven_->item(i)->setCheckState(Qt::Checked);
    updatingChecks_ = false;
    curvesChanged();
}

void TFoAuswertung::allPositions(bool on) {
    // Sets every position at once, bypassing PositionsAfterClick and the toggle box.
    remembered_.fill(on);
    setPositionChecks(remembered_);
    visibilityRule();
}

void TFoAuswertung::setToggle(bool on) {
    toggle_->setChecked(on);
}

void TFoAuswertung::previewSettings(const ChartSettings& s, bool rebuild) {
    // The curve list owns the curve items. Settings coming from the dialog never replace them.
    const ItemFlags items = settings_.items;
    settings_ = s;
    settings_.items = items;
    // A request to rebuild is kept until visibilityRule runs it. A preview without a rebuild does
    // not cancel one already pending.
    if (rebuild) rebuild_ = true;
    visibilityRule();
}

void TFoAuswertung::editChartSettings() {
    const ChartSettings kept = settingsDialog_->run(
        settings_, [this](const ChartSettings& s, bool rebuild) { previewSettings(s, rebuild); });
    // The curves are rebuilt when the returned date mode differs from the one in settings_ at that
    // moment.
    previewSettings(kept, kept.absoluteDate != settings_.absoluteDate);
}

void TFoAuswertung::editAxis(int chart, QCPAxis* axis, QPoint globalPos) {
    const int number = charts_->axisNumber(axis);
    // axisNumber is negative for an axis it does not know, 0 for the chart's time axis, and n for
    // value axis n, which is stored at settings_.axes[n − 1].
    if (number < 0) return;
    AxisSettings shown = number > 0 ? settings_.axes[number - 1] : charts_->timeAxis(chart);
    // With the automatic range on, the dialog shows the range the axis computed, not the stored
    // one.
    if (shown.automatic) { // the range the axis computed
        shown.low = axis->range().lower;
        shown.high = axis->range().upper;
    }
    const QList<double> ticks = [&] {
        QVector<double> t;
        QVector<QString> labels;
        axis->ticker()->generate(axis->range(), QLocale(), u'e', 2, t, nullptr, &labels);
        return QList<double>(t.begin(), t.end());
    }();
    // The step between the first two generated ticks, for example 25 for ticks at 0, 25, 50. With
    // fewer than two ticks the step is 0.
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 0;
    // Beside the click: right of it, or left of it for an axis on the right side.
    const bool rightSide = axis->axisType() == QCPAxis::atRight;
    const QRect work = screen()->availableGeometry();
    // For an axis on the right side, the dialog's right edge lands 10 pixels left of the click.
    // For any other axis, its left edge lands 20 pixels right of the click.
    QPoint at(rightSide ? globalPos.x() - axisDialog_->width() - 10 : globalPos.x() + 20, globalPos.y());
    // Raised when needed, so the dialog's bottom stays at least 20 pixels above the bottom of the
    // work area.
    at.setY(std::min(at.y(), work.bottom() - 20 - axisDialog_->height()));
    axisDialog_->move(at);
    auto apply = [this, number, chart, axis](const AxisSettings& a) {
        if (number > 0) {
            settings_.axes[number - 1] = a;
            charts_->colourAxis(axis, a.titleColor);
            visibilityRule();
        } else {
            charts_->editTimeAxis(chart, a); // with the follow-up on all four time axes
        }
        // The dialog gets back the range the axis shows after the change. With the automatic range
        // on, this is what it writes into its fields.
        AxisSettings result = a;
        result.low = axis->range().lower;
        result.high = axis->range().upper;
        return result;
    };
    axisDialog_->openFor(axis->label().isEmpty() ? settings_.titles[chart] : axis->label(), shown, step,
                         apply);
    // Value-axis settings are stored at once. Time-axis edits stay with the charts.
    if (number > 0) SaveChartSettings(settings_);
}

void TFoAuswertung::editChart(int chart) {
    chartEditor_->edit(charts_->chart(chart), charts_->axesOf(chart), settings_.titles[chart]);
}

// Each file is imported into the chosen order and deleted only when every record in it is in the
// database; the rest stay for another try. One message says what became of every file.
void TFoAuswertung::backfill() {
    // An AUFTRAGKEY of 0 means no order is loaded.
    if (backfilling_ || closing_ || order_.AUFTRAGKEY == 0) return;
    backfilling_ = true;
    // The lookup, refresh and back-fill controls stay disabled until the files are done, so the
    // order cannot change underneath the import.
    for (QWidget* w : std::initializer_list<QWidget*>{lookupAuftrag_, refreshButton_, backfillButton_})
        w->setEnabled(false);
    const TAuftragskopf order = order_; // the order the back-fill is for, whatever happens meanwhile
    const QStringList files = chooseBackfillFiles ? chooseBackfillFiles() : QStringList();
    QStringList report{QStringLiteral("Nachtragen für %1:").arg(order.MESSNR)};
    bool problems = false, databaseGone = false;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString name = QFileInfo(files[i]).fileName();
        ImportSummary s;
        bool stop = false;
        try {
            s = ImportRecords(files[i], order, dm_, messageNames);
            report << s.text(name);
            // An unavailable database stops the loop: the files that follow would meet the same
            // database.
            stop = databaseGone = s.unavailable;
        } catch (const ImportError& e) {
            report << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
            // A file that could not be read counts as refused, so complete() fails and the file is
            // kept.
            s.refused = 1;
            stop = true; // unreadable: this file and the rest stay as they are
        }
        // Every file the back-fill read goes into the change trail, with what became of its records.
        if (!trail_)
            trail_ = std::make_unique<trail::Queue>(
                qz::JoinPath(qz::paths().Datapath, QStringLiteral("Protokoll_burnview.txt")),
                dm_.htrbDB().params());
        trail::Entry entry = trail::MakeEntry(trail::Kind::Backfill, name, order.MESSNR, order.AUFTRAGKEY);
        // report.last() is the line just added for this file, either its summary or its read
        // error.
        entry.description = report.last();
        trail_->record(entry);
        if (!s.complete()) {
            problems = true;
            report << QStringLiteral("%1 bleibt erhalten").arg(name);
        } else if (!qz::DeleteFileRetry(files[i])) {
            problems = true;
            report << QStringLiteral("%1 nicht löschbar").arg(name);
        }
        if (stop) {
            // Every file not yet read is listed as kept, so the message accounts for all chosen
            // files.
            for (qsizetype j = i + 1; j < files.size(); ++j)
                report << QStringLiteral("%1 nicht nachgetragen, bleibt erhalten")
                              .arg(QFileInfo(files[j]).fileName());
            break;
        }
    }
    backfilling_ = false;
    lookupAuftrag_->setEnabled(true);
    // A close requested during the back-fill runs now, after the back-fill flag is cleared, and no
    // message is shown.
    if (closeRequested_) return closeProgram();
    for (QPushButton* b : {refreshButton_, backfillButton_})
        b->setEnabled(true);
    // Choosing no files ends quietly, after the controls are enabled again.
    if (files.isEmpty()) return;
    // With the database gone, a refresh could not read, so the charts and gaps keep their state
    // from before.
    if (!databaseGone) refresh(); // the charts and the gaps follow
    report << QStringLiteral("Lücken: ") + gaps_->text();
    // A box that fits the text: one line per file can be more than the message window holds.
    const QString text = report.join(QStringLiteral("<BR>"));
    qz::LogText(QStringLiteral("Nachtrag"), text);
    qz::RunDialog(
        {problems ? qz::DialogKind::Error : qz::DialogKind::Info, QStringLiteral("nachtragen"), text});
}

void TFoAuswertung::makeReport() {
    if (!data_) return;
    const QString proposal =
        qz::JoinPath(qz::paths().Reportspath, report::ReportFileName(reportOrder_.MESSNR));
    // With named criteria sets the operator picks one, the site's default first.
    QString criteriaError;
    const report::CriteriaCatalog catalog = report::LoadCriteriaCatalog();
    // The unnamed criteria, with an error text for when they cannot be had. This result is used
    // when the catalog names no sets.
    std::optional<report::ReportCriteria> criteria = catalog.find({}, &criteriaError);
    if (!catalog.names().isEmpty()) {
        const QString standard = report::CriteriaTitle({});
        QStringList names{standard};
        names << catalog.names();
        // The site's default, or else the standard set, is moved to the front. For example, names
        // {Standard, A, B} with default B become {B, Standard, A}.
        const QString first = catalog.defaultName().isEmpty() ? standard : catalog.defaultName();
        names.removeOne(first);
        names.prepend(first);
        const std::optional<QString> chosen = chooseCriteria ? chooseCriteria(names) : std::nullopt;
        if (!chosen) return;
        // The standard title maps to the unnamed criteria. Any other name is looked up by name.
        criteria = *chosen == standard ? catalog.unnamed() : catalog.find(*chosen, &criteriaError);
    }
    if (!criteria) {
        qz::LogText(QStringLiteral("Bericht"), criteriaError);
        qz::RunDialog({qz::DialogKind::Error, QStringLiteral("Fehler"), criteriaError});
        return;
    }
    const QString path = chooseReportFile ? chooseReportFile(proposal) : QString();
    // An empty path means the save dialog was cancelled or no chooser is set.
    if (path.isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ReportExtras extras{ReportTrail(dm_.htrbDB(), reportOrder_.AUFTRAGKEY), {}, {}, *criteria};
    // An empty error text means the report was written.
    const QString error = WriteOrderReport(path, reportOrder_, *data_, settings_, nullptr, extras);
    QApplication::restoreOverrideCursor();
    if (error.isEmpty()) {
        qz::LogText(QStringLiteral("Bericht"), reportOrder_.MESSNR + QStringLiteral(": ") + path);
        confirmReport(path);
        return;
    }
    qz::LogText(QStringLiteral("Bericht"), error);
    qz::RunDialog({qz::DialogKind::Error, QStringLiteral("Fehler"), error});
}

// Says where the report went and offers to open it.
void TFoAuswertung::confirmReport(const QString& path) {
    const QString text = QStringLiteral("Der Bericht ist gespeichert:<BR>%1<BR><BR>Jetzt öffnen?")
                             .arg(QDir::toNativeSeparators(path).toHtmlEscaped());
    if (qz::RunDialog({qz::DialogKind::YesNo, QStringLiteral("Bericht"), text}).answer ==
            qz::DialogAnswer::Yes &&
        openReport)
        openReport(path);
}

void TFoAuswertung::closeProgram() {
    if (closing_) return;
    // While a back-fill runs, the close is only noted. backfill() runs closeProgram once its files
    // are done.
    if (backfilling_) {
        closeRequested_ = true;
        return;
    }
    closing_ = true;
    // dm_ is closed after the shutdown flag is set, and pending events then get 200 ms before the
    // window closes.
    qz::SetShuttingDown(true);
    dm_.Close();
    QApplication::processEvents();
    qz::WaitMs(200);
    close();
}

void TFoAuswertung::closeEvent(QCloseEvent* e) {
    // Set here too, since a window close can come without closeProgram. The blocked combo box then
    // starts no order load during shutdown.
    closing_ = true;
    lookupAuftrag_->blockSignals(true);
    // The curve checks are written into the settings before they are stored, so the next start
    // shows the same curves.
    settings_.items = checkedItems();
    SaveChartSettings(settings_);
    QMainWindow::closeEvent(e);
}

void TFoAuswertung::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_End) return closeProgram();
    QMainWindow::keyPressEvent(e);
}

void TFoAuswertung::takeChoice() {
    // An inactive timer means the settled choice was already loaded by the timer, so Enter or a
    // list pick does not load it again.
    if (!settle_->isActive()) return; // already taken
    settle_->stop();
    chooseOrder(lookupAuftrag_->currentText());
}

bool TFoAuswertung::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lookupAuftrag_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            takeChoice();
            // Enter in the combo box is consumed, so the combo box does not act on the key itself.
            return true;
        }
    }
    // Because the filter is application-wide, End is taken only while this window is active and
    // only for widgets inside it.
    if (e->type() == QEvent::KeyPress && isActiveWindow() &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_End && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        closeProgram();
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TFoAuswertung::showTrail() {
    // No order, no trail.
    if (order_.AUFTRAGKEY == 0) return;
    // The trail window is made at first use and kept for later orders.
    if (!protokoll_) protokoll_ = new TFoProtokoll(this);
    protokoll_->showOrder(dm_.htrbDB(), order_.AUFTRAGKEY, order_.MESSNR);
    // Without showTrailModal, showOrder alone decides what is shown, and exec() is not called.
    if (showTrailModal) protokoll_->exec();
}

} // namespace htrb::view
