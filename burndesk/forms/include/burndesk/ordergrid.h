#pragma once
// The order grid's model: the grid columns of every order, read from the orders dataset, with
// their display texts; and the grid's column layout in the configuration file.
#include "data/datasets.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <vector>

namespace htrb::desk {

struct GridColumn {
    const char* caption;
    const char* column;
    enum Kind { Text, Date, Number, Memo, Mode } kind;
    const char* format;
};
const std::vector<GridColumn>& OrderGridColumns();

class TOrderGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Reads every row of the dataset and goes back to the row that was current.
    void load(OrderDataset& dataset);
    int rowOfKey(const QVariant& key) const;
    QVariant keyAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QVariant key;
        std::vector<QVariant> values;
    };
    std::vector<Row> rows_;
};

// Layout (position and width of each column) under `section`, one key per column name.
void SaveGridLayout(const QHeaderView& header, const QString& section);
void LoadGridLayout(QHeaderView& header, const QString& section);

} // namespace htrb::desk
