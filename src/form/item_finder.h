// Finding an item: a search field on the right of the item tab row (template 310 has no room
// above the lists, and no control of it moves). Typing hides the rows of the shown item list
// whose No, NameK and NameE all lack the text, letter case aside; the rows keep their numbers,
// so Enter and double-click act on the core's rows as on the whole list, in whatever order the
// list is sorted (the view's rows map through FormLists). Ctrl+F goes to the
// field, Escape clears it, Up and Down move through the rows found, Enter shows the one
// selected (the first found when none is).
#pragma once

#include <QLineEdit>

class QTableView;

namespace velmora {

class CDBMainView;
class TextTable;

// Whether row of an item table has text in its No, NameK or NameE (empty text: every row).
bool ItemRowMatches(const TextTable& table, int row, const QString& text);

class CItemFinder : public QLineEdit
{
    Q_OBJECT

public:
    // Placed on the form's tab control; the form owns it.
    explicit CItemFinder(CDBMainView& view);

    // Shows the current list filtered by the field's text. After an operation of the form
    // (typed false) a selected row stays shown, so the row being edited does not vanish; rows
    // the text hides are no longer selected.
    void ApplyFilter(bool typed = true);
    // The rows of the current list the filter hides.
    int HiddenRows() const { return hidden_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* CurrentList() const;
    void Place();
    void ShowAll(QTableView& list);
    void EnterOnList();

    CDBMainView& view_;
    QTableView* filtered_ = nullptr;
    int hidden_ = 0;
};

} // namespace velmora
