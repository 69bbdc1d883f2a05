/*
 * Shows an order's trail in a read-only table. showOrder resets the caption, header and rows,
 * reads the rows through trail::ReadOrderTrail and fills one table row per entry with the cells
 * from trail::TableCells. A database error is shown in the problem label instead, which leaves
 * only the header, and problem() reports that text only while the label is visible.
 */
#include "view/foprotokoll.h"

#include <trail/reader.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace htrb::view {

TFoProtokoll::TFoProtokoll(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Protokoll"));
    resize(1000, 500);
    auto* l = new QVBoxLayout(this);
    caption_ = new QLabel(this);
    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->hide();
    table_ = new QTableWidget(this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(caption_);
    l->addWidget(problem_);
    l->addWidget(table_);
    l->addWidget(buttons);
}

QString TFoProtokoll::problem() const {
    return problem_->isHidden() ? QString() : problem_->text();
}

void TFoProtokoll::showOrder(fb::Connection& connection, int orderKey, const QString& messnr) {
    caption_->setText(QStringLiteral("Änderungen, Befehle und Nachträge von Auftrag %1").arg(messnr));
    const QStringList header = trail::TableHeader();
    table_->clear();
    table_->setColumnCount(int(header.size()));
    table_->setHorizontalHeaderLabels(header);
    // clear() removes the items but keeps the row count, so rows from a previous order are dropped
    // here.
    table_->setRowCount(0);
    // Hiding the label makes problem() return an empty string after a successful read.
    problem_->hide();
    std::vector<trail::Row> rows;
    try {
        rows = trail::ReadOrderTrail(connection, orderKey);
    } catch (const fb::Error& e) {
        problem_->setText(QStringLiteral("Protokoll nicht lesbar:\n") + e.serverText());
        problem_->show();
        return;
    }
    table_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QStringList cells = trail::TableCells(rows[r]);
        for (int c = 0; c < int(cells.size()); ++c)
            table_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
}

} // namespace htrb::view
