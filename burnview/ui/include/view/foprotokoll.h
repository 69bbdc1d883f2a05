#pragma once
// "Protokoll": the change trail of the chosen order (changes of its values, run commands, back-fills),
// oldest first.
#include "fb/db.h"
#include <QDialog>

class QTableWidget;
class QLabel;

namespace htrb::view {

class TFoProtokoll : public QDialog {
    Q_OBJECT
public:
    explicit TFoProtokoll(QWidget* parent = nullptr);
    // Reads the order's trail; a failure shows its text in the dialog instead of the table.
    void showOrder(fb::Connection& connection, int orderKey, const QString& messnr);
    QTableWidget* table() const { return table_; }
    QString problem() const;

private:
    QTableWidget* table_;
    QLabel* caption_;
    QLabel* problem_;
};

} // namespace htrb::view
