#include "form/models/sorted_table_model.h"

#include "form/models/text_table_model.h"

#include <cmath>

namespace velmora {

namespace {

// 0: empty, 1: a number (value set), 2: a text.
int Kind(const QString& cell, double& value)
{
    if (cell.isEmpty())
        return 0;
    bool number = false;
    value = cell.toDouble(&number);
    // "nan" and "inf" are words here: a NaN would order nothing.
    return number && std::isfinite(value) ? 1 : 2;
}

} // namespace

SortedTableModel::SortedTableModel(TextTableModel& source, QObject* parent)
    : QSortFilterProxyModel(parent)
{
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    setSourceModel(&source);
    // Cells change only through operations; a sort follows each of them.
    setDynamicSortFilter(true);
}

void SortedTableModel::CycleSort(int column)
{
    if (column != sortColumn())
        SortBy(column, Qt::AscendingOrder);
    else if (sortOrder() == Qt::AscendingOrder)
        SortBy(column, Qt::DescendingOrder);
    else
        SortBy(kTableOrder, Qt::AscendingOrder);
}

void SortedTableModel::SortBy(int column, Qt::SortOrder order)
{
    sort(column < 0 ? kTableOrder : column, order);
}

int SortedTableModel::SourceRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= rowCount())
        return -1;
    // Unsorted, rows are the table's own (the finder asks for every row at each keystroke).
    if (sortColumn() < 0)
        return viewRow;
    return mapToSource(index(viewRow, 0)).row();
}

int SortedTableModel::ViewRow(int sourceRow) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source || sourceRow < 0 || sourceRow >= source->rowCount())
        return -1;
    if (sortColumn() < 0)
        return sourceRow;
    return mapFromSource(source->index(sourceRow, 0)).row();
}

bool SortedTableModel::CellLess(const QString& left, const QString& right,
                                const QCollator& collator)
{
    double a = 0, b = 0;
    const int kindA = Kind(left, a), kindB = Kind(right, b);
    if (kindA != kindB)
        return kindA < kindB;
    if (kindA == 1)
        return a < b;
    return kindA == 2 && collator.compare(left, right) < 0;
}

bool SortedTableModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    return CellLess(left.data().toString(), right.data().toString(), collator_);
}

} // namespace velmora
