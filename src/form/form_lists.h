// The form's lists as the designer works them: each list a view over its table's model through
// a sorted proxy (a click on a caption sorts, a second reverses, a third gives the table's
// order back), its columns fitted to their contents and captions after an import (within a
// cap) and on a double-click on a caption's edge, and the widths the designer sets kept by
// caption. The nine item lists are one list to the designer: they share their widths and
// their order. What names a row of the core maps through here, so sorting is the view's alone.
#pragma once

#include "form/models/sorted_table_model.h"
#include "form/models/text_table_model.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QHeaderView;
class QTableView;

namespace velmora {

struct DialogWidgets;
class EditorSession;

class FormLists : public QObject
{
    Q_OBJECT

public:
    // The keys by which lists keep their widths: the item lists, the character list, the stat
    // summary, the image list.
    static const QString kItems;
    static const QString kCharacters;
    static const QString kStats;
    static const QString kImages;
    // The widest a column gets from an import's fit, in dialog units.
    static constexpr int kFitCapUnits = 120;

    FormLists(const DialogWidgets& built, EditorSession& session, QObject* parent = nullptr);
    ~FormLists() override;

    struct List
    {
        int id = 0;
        QString key;
        QTableView* view = nullptr;
        std::unique_ptr<TextTableModel> model;
        std::unique_ptr<SortedTableModel> sorted;
    };
    const std::vector<std::unique_ptr<List>>& Lists() const { return lists_; }
    const List* Find(int id) const;
    // The list whose view or viewport is `object`, or 0.
    int IdOf(const QObject* object) const;

    // The core's row shown at view row `viewRow` of list id, and back; -1 outside.
    int TableRow(int id, int viewRow) const;
    int ViewRow(int id, int tableRow) const;

    // After an operation: the views show the tables as they are now, in the order asked for,
    // with the widths they had; after an import the item and image lists' columns are fitted.
    void Refresh();

    // The list's rows highlighted, in the view's order and without those hidden, as
    // tab-separated text with the captions on the first line; empty when none is. rows: how
    // many rows it holds.
    QString HighlightedRowsText(int id, int* rows = nullptr) const;

    // Column widths the designer set (dragged, or fitted by a double-click), by caption.
    QHash<QString, int> DesignerWidths(const QString& key) const;
    // The widths to keep from an earlier session: applied now and whenever the columns come.
    void SetDesignerWidths(const QString& key, const QHash<QString, int>& widths);
    // Every column of the lists of key fitted to its contents and caption, within cap pixels
    // (none: kFitCapUnits); the widths the designer set stay.
    void FitColumns(const QString& key, int cap = -1);
    // One column fitted, as the designer's double-click on its caption's edge fits it.
    void FitColumn(const QString& key, int column);
    // The width a column of list id needs for every cell and its caption, at most cap.
    int ContentWidth(int id, int column, int cap) const;

signals:
    // The designer changed a width of the lists of key.
    void DesignerWidthsChanged(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Add(int id, const QString& key, TextTable* table, const TextTable& shown);
    std::vector<List*> ListsOf(const QString& key) const;
    QString Caption(const List& list, int column) const;
    // The widths kept for key onto the list's columns.
    void ApplyWidths(const List& list);
    void SetWidth(const QString& key, int column, int width, bool byDesigner);
    void OnSectionResized(const List& list, int column, int width);
    void OnSectionClicked(const QString& key, int column);
    void ShowSortIndicator(const List& list);

    const DialogWidgets& built_;
    EditorSession& session_;
    std::vector<std::unique_ptr<List>> lists_;
    // Current widths by key and caption (fitted or set), and those the designer set.
    QHash<QString, QHash<QString, int>> widths_;
    QHash<QString, QHash<QString, int>> designer_;
    unsigned long long fittedImport_ = 0;
    bool charactersFitted_ = false;
    bool statsFitted_ = false;
    // A caption's edge is being dragged: the widths that change are the designer's.
    QHeaderView* dragging_ = nullptr;
    bool applying_ = false;
};

} // namespace velmora
