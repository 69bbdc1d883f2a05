#pragma once
// "Ansicht Rohdaten": every loaded record as a grid row, export to XLSX/XLS/CSV and the archive
// file of the test run.
#include "view/gridlayout.h"
#include "view/orders.h"
#include "view/recordmodel.h"
#include <QDialog>
#include <functional>

class QTableView;
class QLabel;
class QProgressBar;
class QFrame;

namespace htrb::view {

class TFoRohdaten : public QDialog {
    Q_OBJECT
public:
    explicit TFoRohdaten(QWidget* parent = nullptr);

    // What the view shows: the records last loaded by the evaluation window and their order.
    void setRecords(const RecordTable* table, const QString& messnr, std::vector<OrderColumnText> orderRow);
    // "aktualisieren": the evaluation window's load.
    std::function<void()> reload;
    // The export's save dialog: proposal in, chosen path and file type out (empty path: cancelled).
    // Tests replace it.
    struct ExportChoice {
        QString path;
        QString filter;
    };
    std::function<ExportChoice(const QString& proposal)> chooseExportFile;

    QTableView* grid() const { return grid_; }
    TRecordModel* model() const { return model_; }
    bool layoutChanged() const { return layoutChanged_; }
    QString bandCaption() const;

    void loadLayout(); // errors ignored: the designed layout stays
    void saveLayout();
    GridLayout currentLayout() const;
    void applyLayout(const GridLayout& layout);

    // The buttons' actions (also driven by tests).
    void back();                        // "zurück"
    bool exportTo(const QString& path); // false after an error box
    bool archive();                     // false after an error box
    // Progress steps the last export or archive showed.
    const std::vector<int>& progressSteps() const { return progressSteps_; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void markLayoutChanged() { layoutChanged_ = true; }
    void showProgress(const QString& text, int maximum);
    void progress(int record);
    void hideProgress();
    void showErrorBox(const QString& text);
    void chooseAndExport();
    void headerMenu(const QPoint& pos);

    QTableView* grid_;
    TRecordModel* model_;
    QLabel* band_;
    QFrame* progressPanel_;
    QLabel* progressText_;
    QProgressBar* progressBar_;
    QString messnr_;
    std::vector<OrderColumnText> orderRow_;
    bool layoutChanged_ = false;
    bool archiving_ = false;
    std::vector<int> progressSteps_;
};

} // namespace htrb::view
