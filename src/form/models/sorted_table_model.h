// A list's rows in the order the designer asked for: by one column, numbers as numbers and
// texts by the locale, up or down, or as the table holds them. The order is the view's alone:
// the core's rows keep their numbers, and everything that names a row of the view maps it
// here (SourceRow, ViewRow). An operation that changes the table keeps the order asked for.
#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>

namespace velmora {

class TextTableModel;

class SortedTableModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SortedTableModel(TextTableModel& source, QObject* parent = nullptr);

    // Where the table's own order is asked for: no column.
    static constexpr int kTableOrder = -1;
    // A click on a column's caption: up by that column, then down, then the table's order.
    void CycleSort(int column);
    // column kTableOrder: the table's order.
    void SortBy(int column, Qt::SortOrder order);
    int SortedColumn() const { return sortColumn(); }
    Qt::SortOrder SortedOrder() const { return sortOrder(); }

    // The table's row shown at view row `viewRow`, and back; -1 outside.
    int SourceRow(int viewRow) const;
    int ViewRow(int sourceRow) const;

    // Which of two cells comes first going up: empty cells, then numbers by value, then texts
    // by the collator (numbers inside a text by value too).
    static bool CellLess(const QString& left, const QString& right, const QCollator& collator);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QCollator collator_;
};

} // namespace velmora
