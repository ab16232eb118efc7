/*
 * Presents a TextTable to Qt views as a read-only model and keeps the selected rows alike in both.
 * rows_ and columns_ hold the shape the views were last told of, and Refresh brings them up to
 * date once the table's revision has moved. After Attach, the user's selection reaches the table
 * through OnSelectionChanged and the table's reaches the view through ShowTableSelection, with
 * showing_ keeping the second from setting off the first. Over a const table selectable_ stays
 * null and neither direction runs.
 */
#include "form/models/text_table_model.h"

#include "form/qt_text.h"

#include <QAbstractItemView>

namespace velmora {

TextTableModel::TextTableModel(const TextTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), seenRevision_(table.Revision()),
      rows_(table.RowCount()), columns_(table.Columns())
{}

TextTableModel::TextTableModel(TextTable& table, QObject* parent)
    : TextTableModel(static_cast<const TextTable&>(table), parent)
{
    selectable_ = &table;
}

int TextTableModel::rowCount(const QModelIndex& parent) const
{
    // Answers from the stored count, not the table's, because Qt must not see a new number of rows
    // before the reset in Refresh announces it.
    return parent.isValid() ? 0 : rows_;
}

int TextTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TextTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const std::u16string& cell = table_.Cell(index.row(), index.column(), std::u16string::npos);
        return labelContext_ && index.column() == 0 ? UiText(labelContext_, cell) : ToQString(cell);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return labelContext_ ? UiText(labelContext_, columns_[std::size_t(section)])
                             : ToQString(columns_[std::size_t(section)]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void TextTableModel::Attach(QItemSelectionModel* selection)
{
    selection_ = selection;
    // Null means view rows are table rows; with a proxy each row number is mapped before it is
    // used on the table.
    shownThrough_ = selection->model() == this
                        ? nullptr
                        : qobject_cast<const QAbstractProxyModel*>(selection->model());
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            &TextTableModel::OnSelectionChanged);
    // The table's selection wins at this point and replaces what the view had selected.
    ShowTableSelection();
}

void TextTableModel::OnSelectionChanged(const QItemSelection& selected,
                                        const QItemSelection& deselected)
{
    if (showing_ || !selectable_)
        return;
    // Only the rows whose state changed; with whole-row selection a row is selected when any
    // of its cells is.
    for (const QItemSelection* part : {&deselected, &selected})
        for (const QItemSelectionRange& range : *part)
            for (int row = range.top(); row <= range.bottom(); ++row) {
                const int tableRow =
                    shownThrough_ ? shownThrough_->mapToSource(shownThrough_->index(row, 0)).row()
                                  : row;
                // A view row that maps to no table row gives -1 and is skipped.
                if (tableRow >= 0)
                    selectable_->SetSelected(tableRow, selection_->isRowSelected(row) ||
                                                           selection_->rowIntersectsSelection(row));
            }
    // Marks the table as seen, so the selection just written does not by itself make the next
    // Refresh repaint.
    seenRevision_ = table_.Revision();
}

void TextTableModel::Refresh()
{
    // Cleared before the early return, so an unchanged table also reports no change of shape.
    shapeChanged_ = false;
    if (table_.Revision() == seenRevision_)
        return;
    // Going from 40 rows to 41 resets the model; a new text in one of 40 rows only emits
    // dataChanged.
    if (table_.RowCount() != rows_ || table_.Columns() != columns_) {
        shapeChanged_ = true;
        beginResetModel();
        rows_ = table_.RowCount();
        columns_ = table_.Columns();
        endResetModel();
    } else if (rows_ > 0 && !columns_.empty()) {
        emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1),
                         {Qt::DisplayRole});
    }
    // A reset drops the view's selection, and an operation may have changed the table's, so it is
    // shown anew in both cases.
    ShowTableSelection();
    seenRevision_ = table_.Revision();
}

void TextTableModel::ShowTableSelection()
{
    if (!selection_ || !selectable_ || columns_.empty())
        return;
    QItemSelection rows;
    const int lastColumn = std::max(0, int(columns_.size()) - 1);
    for (int row = 0; row < rows_; ++row) {
        if (!table_.IsSelected(row))
            continue;
        // Joins neighbouring rows into one range: selected rows 2, 3, 4 and 7 become 2 to 4 and 7
        // to 7.
        int end = row;
        while (end + 1 < rows_ && table_.IsSelected(end + 1))
            ++end;
        rows.select(index(row, 0), index(end, lastColumn));
        row = end;
    }
    if (shownThrough_)
        rows = shownThrough_->mapSelectionFromSource(rows);
    // select emits selectionChanged before it returns, and without the flag OnSelectionChanged
    // would write the view's state back into the table.
    showing_ = true;
    selection_->select(rows, QItemSelectionModel::ClearAndSelect);
    showing_ = false;
}

} // namespace velmora
