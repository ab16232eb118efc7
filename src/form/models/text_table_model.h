// One model over a TextTable of the core for every list of the form: the table's captions and
// cells, right-aligned, read-only (edits go through the core's operations and its undo). The
// view's selection and the table's per-row selection are one state: what the user selects
// reaches the table at once, and Refresh shows what an operation changed, selection included.
#pragma once

#include "common/text_table.h"

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QItemSelectionModel>

#include <string>
#include <vector>

namespace velmora {

class TextTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TextTableModel(TextTable& table, QObject* parent = nullptr);
    // A table the core only reads (the stat summary): the selection stays the view's.
    explicit TextTableModel(const TextTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The selection model of the view that shows this model, or a proxy of it (a sorted
    // view); the model mirrors it into the table's rows from then on, row for row through
    // the proxy.
    void Attach(QItemSelectionModel* selection);
    // After an operation: the view shows the table as it is now. Rows or columns that came or
    // went reset the model (keeping the scroll position to the view); changed cells only
    // repaint. Nothing happens when the table did not change.
    void Refresh();
    // True when Refresh last changed the model's shape (rows or columns).
    bool ShapeChanged() const { return shapeChanged_; }

    const TextTable& Table() const { return table_; }
    // A table of the interface's own labels (the stat summary): its captions and first column
    // are shown in the installed language; other tables hold data and are shown as they are.
    void TranslateLabels(const char* context) { labelContext_ = context; }

private:
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void ShowTableSelection();

    const TextTable& table_;
    TextTable* selectable_ = nullptr;
    QItemSelectionModel* selection_ = nullptr;
    // What the selection model is over, when not this model itself.
    const QAbstractProxyModel* shownThrough_ = nullptr;
    unsigned long long seenRevision_ = 0;
    int rows_ = 0;
    std::vector<std::u16string> columns_;
    bool shapeChanged_ = false;
    bool showing_ = false;
    const char* labelContext_ = nullptr;
};

} // namespace velmora
