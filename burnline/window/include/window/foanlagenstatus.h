#pragma once
// TFoAnlagenstatus: the status board of one strand, a thin view over Strand. It draws the board the
// strand derives and hands every click to the command it names.
#include <strand/strand.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QWidget>
#include <functional>

namespace burnline {

// The order selector re-reads the order list whenever it opens.
class TOrderSelector : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;

protected:
    void showPopup() override;
};

class TFoAnlagenstatus : public QWidget {
    Q_OBJECT
public:
    explicit TFoAnlagenstatus(Strand& strand, QWidget* parent = nullptr);

    // Widgets by their names, for tests and the snapshot.
    QLineEdit* cell(const QString& name) const { return cells_.value(name); }
    QLabel* AnlagenstatusLabel = nullptr;
    QLabel* Stoerlabel = nullptr;
    QLabel* Hinweislabel = nullptr; // lasting note: log-off progress, database outage
    QLabel* Uhrzeit = nullptr;
    QListWidget* Logging = nullptr;
    QCheckBox* Check_Stop = nullptr;
    QPushButton *StartAuftragBtn = nullptr, *FortsetzenBtn = nullptr, *AbmeldenBtn = nullptr, *MBtn = nullptr;
    QPushButton *StopBtn = nullptr, *Stop_JEDECBtn = nullptr, *EinstellenBtn = nullptr, *HV_Btn = nullptr;
    TOrderSelector* LookupAuftrag = nullptr;
    QLabel* Fehlerpanel = nullptr;
    QCheckBox* usestartzeitpunkt = nullptr;
    QDateEdit* EDStartdatum = nullptr;
    QTimeEdit* EDStartZeit = nullptr;
    QDoubleSpinBox* EdHVTemp = nullptr;
    QDoubleSpinBox* manualField(int index) const { return manual_.value(index); }

    void refresh();
    // An alert of this strand began or ended (as the board's watcher keeps it): shown in the message
    // window and logged, once each.
    void showAlert(const QString& text, bool begins);
    // Double click on the top area: the window as "Snapshot_<date>_<time>.bmp" in the current folder.
    QString ScrollBox1DblClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildChannelPanel(QWidget* parent);
    void buildStateArea(QWidget* parent);
    QGroupBox* buildOrderInformation();
    QGroupBox* buildManualGroup();
    QGroupBox* buildOrderGroup();
    QGroupBox* buildHvGroup();
    QLineEdit* addCell(QWidget* parent, const QString& name, int x, int y, int w);
    void scheduleRefresh();

    void commitManualEdits();

    Strand& logic_;
    QScrollArea* ScrollBox1 = nullptr;
    QHash<QString, QLineEdit*> cells_;
    QHash<QString, QLineEdit*> orderTexts_;
    QHash<QString, QCheckBox*> orderChecks_;
    QList<QDoubleSpinBox*> manual_;
    QGroupBox* GroupBox_Versuch = nullptr;
    QLabel *AnzTSoll = nullptr, *AnzTRuhe = nullptr, *AnzRegelmodus = nullptr, *AnzTrend = nullptr,
           *AnzEinricht = nullptr;
    bool refreshPending_ = false;
    bool activated_ = false;
    bool updating_ = false;
};

} // namespace burnline
