#pragma once
// "HTRB 519 Auswertung": order chooser, order header, curve and position selection, the four
// charts; opens the raw-data view, back-fills records and writes the test report.
#include "view/chartpanel.h"
#include "view/chartsettings.h"
#include "view/foachse.h"
#include "view/fochartedit.h"
#include "view/fochartsettings.h"
#include "view/foprotokoll.h"
#include "view/forohdaten.h"
#include "view/orders.h"
#include "view/recordloads.h"
#include "view/recordtable.h"
#include <QMainWindow>
#include <data/dmhtrb.h>
#include <functional>
#include <memory>
#include <optional>
#include <protocol/names.h>
#include <records/auftragskopf.h>
#include <trail/queue.h>

class QComboBox;
class QLabel;
class QListWidget;
class QCheckBox;
class QPushButton;
class QTimer;

namespace htrb::view {

class TFoAuswertung : public QMainWindow {
    Q_OBJECT
public:
    TFoAuswertung(TDMhtrb& dm, TFoRohdaten* rohdaten, TFoAchse* axisDialog, TFoChartSettings* settingsDialog,
                  QWidget* parent = nullptr);

    // The file selection of "nachtragen" (tests replace it).
    std::function<QStringList()> chooseBackfillFiles;
    // The file of "Bericht", given the proposed one; empty cancels (tests replace it).
    std::function<QString(const QString& proposal)> chooseReportFile;
    // The criteria set of "Bericht" when the site has named sets: given the names (the default first);
    // nullopt cancels (tests replace it).
    std::function<std::optional<QString>(const QStringList& names)> chooseCriteria;
    // Opens a written report in the desktop's viewer (tests replace it).
    std::function<void(const QString& path)> openReport;
    protocol::MessageNames messageNames;

    void chooseOrder(const QString& messnr); // as the chooser does
    // Loads the chosen order's records off the window's thread; the window keeps taking input
    // meanwhile, and a choice made then cancels this load. False when it was superseded or failed.
    bool load();
    RecordLoads& recordLoads() { return loads_; }
    void refresh();      // "aktualisieren"
    void backfill();     // "nachtragen"
    void makeReport();   // "Bericht"
    void closeProgram(); // "&Schließen", End key
    void showTrail();    // "Protokoll": the chosen order's change trail
    TFoProtokoll* protokoll() const { return protokoll_; }
    bool showTrailModal = true; // tests look at the dialog without running it
    // The queue the back-fills go into the change trail through (none before the first back-fill).
    trail::Queue* trailQueue() const { return trail_.get(); }

    // Selection as the check lists show it.
    void setCurveItem(int item, bool checked);      // a click on an item of "Kurven"
    void clickPosition(int position, bool checked); // a click on a position 1 … 9
    void allCurves();
    void allPositions(bool on);
    void setToggle(bool on);

    const RecordTable* records() const { return data_.get(); }
    const TAuftragskopf& order() const { return order_; }
    TChartPanel* charts() const { return charts_; }
    ChartSettings& settings() { return settings_; }
    PositionFlags positions() const { return remembered_; }
    QString headerText(const QString& name) const; // a header display by its caption
    QString recordCountText() const;
    QString gapsText() const; // "Lücken": the missing record numbers of the loaded order
    bool buttonsEnabled() const;

    // The chart settings dialog's preview and the axis dialog (also driven by tests).
    void previewSettings(const ChartSettings& s, bool rebuild);
    void editChartSettings();
    void editAxis(int chart, QCPAxis* axis, QPoint globalPos);
    void editChart(int chart); // the chart's own editor (double click)
    TFoChartEditor* chartEditor() const { return chartEditor_; }
    void visibilityRule();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* buildButtons();
    QWidget* buildHeader();
    QWidget* buildSelection();
    void fillOrderList();
    bool readOrder(QString messnr);
    void forgetOrder();
    void showHeader();
    void rebuildCurves();
    void takeChoice(); // the order chooser's choice now, not after the pause
    void confirmReport(const QString& path);
    void curvesChanged();
    void positionsChanged();
    ItemFlags checkedItems() const;
    PositionFlags checkedPositions() const;
    void setPositionChecks(const PositionFlags& p);

    TDMhtrb& dm_;
    TFoRohdaten* rohdaten_;
    TFoAchse* axisDialog_;
    TFoChartSettings* settingsDialog_;
    TFoChartEditor* chartEditor_;
    TChartPanel* charts_;
    QComboBox* lookupAuftrag_;
    QTimer* settle_;
    static constexpr int kSettleMs = 600;
    QListWidget* kurven_;
    QListWidget* kanaele_;
    QCheckBox* toggle_;
    QPushButton* refreshButton_;
    QPushButton* rawButton_;
    QPushButton* backfillButton_;
    QPushButton* reportButton_;
    QPushButton* trailButton_;
    TFoProtokoll* protokoll_ = nullptr;
    std::unique_ptr<trail::Queue> trail_;
    QLabel* recordCount_;
    QLabel* gaps_;
    std::map<QString, QLabel*> header_;
    QLabel* setTempCaption_;
    QLabel* setTempValue_;

    TAuftragskopf order_;
    std::vector<OrderColumnText> orderRow_; // as last read: the header's stored texts and the archive
    std::unique_ptr<RecordTable> data_;
    RecordLoads loads_;
    TAuftragskopf reportOrder_; // the order the loaded records belong to
    ChartSettings settings_;
    PositionFlags remembered_{};
    bool rebuild_ = false;
    bool firstActivation_ = true;
    bool updatingChecks_ = false;
    bool closing_ = false;
    bool backfilling_ = false;    // "nachtragen" is at work: no second one, no other order, no close
    bool closeRequested_ = false; // closing waits for the back-fill
};

} // namespace htrb::view
