/*
 * Hides and shows rows of the item list on the current tab to match the field's text, leaving the
 * table's cells alone. Typing, Escape and the main view's Changed signal lead to ApplyFilter,
 * which walks the list's rows in sorted order, maps each to its table row and tests it with
 * ItemRowMatches. filtered_ remembers the list last filtered, so a tab switch can first show again
 * what was hidden there. Enter and the up and down keys are sent on to the list as key events, so
 * its own handling runs.
 */
#include "form/item_finder.h"

#include "form/db_main_view.h"
#include "form/form_bindings.h"
#include "items/item_table.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QTabBar>
#include <QTableView>

namespace velmora {

namespace {

constexpr int kFieldWidth = 200;
constexpr int kMargin = 2;

bool CellContains(const std::vector<std::u16string>& cells, ItemColumn column, const QString& text)
{
    const auto c = std::size_t(column);
    // A row may hold fewer cells than the column asked for; a missing cell counts as no match.
    if (c >= cells.size())
        return false;
    const std::u16string& cell = cells[c];
    // The QString borrows the cell's characters without copying them, so it must not outlive this
    // expression.
    return QString::fromRawData(reinterpret_cast<const QChar*>(cell.data()), qsizetype(cell.size()))
        .contains(text, Qt::CaseInsensitive);
}

} // namespace

bool ItemRowMatches(const TextTable& table, int row, const QString& text)
{
    // Tested before the range check, so an empty text matches even a row number outside the table.
    if (text.isEmpty())
        return true;
    if (row < 0 || row >= table.RowCount())
        return false;
    const auto& cells = table.RowCells(row);
    return CellContains(cells, ItemColumn::No, text) ||
           CellContains(cells, ItemColumn::NameK, text) ||
           CellContains(cells, ItemColumn::NameE, text);
}

CItemFinder::CItemFinder(CDBMainView& view) : QLineEdit(view.Control(kTabControlId)), view_(view)
{
    setObjectName(QStringLiteral("itemFinder"));
    setAccessibleName(QCoreApplication::translate("item_finder", "아이템 찾기"));
    setPlaceholderText(
        QCoreApplication::translate("item_finder", "찾기: No, NameK, NameE (Ctrl+F)"));
    setToolTip(placeholderText());
    setClearButtonEnabled(true);
    for (QAction* clear : actions())
        clear->setToolTip(QCoreApplication::translate(
            "item_finder", "찾기를 지우고 모든 행을 보여 줍니다 (Escape)"));
    // The Tab key passes the field by; a click or the shortcut below brings the focus here.
    setFocusPolicy(Qt::ClickFocus);
    // The parent's resizes arrive through eventFilter, which places the field again.
    parentWidget()->installEventFilter(this);
    auto* find = new QShortcut(QKeySequence::Find, &view_);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        setFocus(Qt::ShortcutFocusReason);
        selectAll();
    });
    // textEdited reports the user's edits and not a call to clear(), so the Escape key calls
    // ApplyFilter itself.
    connect(this, &QLineEdit::textEdited, this, [this] { ApplyFilter(); });
    connect(&view_, &CDBMainView::Changed, this, [this] { ApplyFilter(false); });
    Place();
    show();
}

QTableView* CItemFinder::CurrentList() const
{
    const int tab = view_.Session().items.currentTab;
    if (tab < 0 || tab >= kItemCategoryCount)
        return nullptr;
    return view_.Get<QTableView>(kItemListIds[tab]);
}

void CItemFinder::ApplyFilter(bool typed)
{
    QTableView* list = CurrentList();
    // Another tab's list is filtered as if the text had been typed there.
    const bool keepSelected = !typed && list == filtered_;
    // Runs before filtered_ changes: ShowAll resets hidden_ just for the list filtered_ still
    // names, which leaves the count at 0 when there is no new list.
    if (filtered_ && filtered_ != list)
        ShowAll(*filtered_);
    filtered_ = list;
    if (!list)
        return;
    const QString wanted = text();
    const int listId = kItemListIds[view_.Session().items.currentTab];
    const TextTable& table =
        view_.Session().items.tables[std::size_t(view_.Session().items.currentTab)];
    QItemSelectionModel* selection = list->selectionModel();
    QItemSelection leaving;
    int hidden = 0;
    // The view's rows, in whatever order they are shown; each names its row of the table.
    const SortedTableModel& order = *view_.Lists().Find(listId)->sorted;
    const int rows = order.rowCount();
    for (int shown = 0; shown < rows; ++shown) {
        const int row = order.SourceRow(shown);
        // After an operation on the same list, a selected row that does not match stays; the next
        // typed character hides it.
        const bool hide =
            !ItemRowMatches(table, row, wanted) && !(keepSelected && table.IsSelected(row));
        // Counted before the skip below, so rows that were hidden already are included.
        hidden += hide;
        if (hide == list->isRowHidden(shown))
            continue;
        list->setRowHidden(shown, hide);
        if (hide && table.IsSelected(row)) {
            // Column 0 stands for the whole row, as the Rows flag widens it later. The rows are
            // gathered and deselected in one call after the loop, not one by one while the table's
            // selection is being read.
            const QModelIndex first = list->model()->index(shown, 0);
            leaving.select(first, first);
        }
    }
    hidden_ = hidden;
    // A row out of sight is no longer chosen: Enter and Delete act on what is shown, and the
    // arrow keys start from the first row found.
    if (!leaving.isEmpty())
        selection->select(leaving, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // Deselecting leaves the current index in place, so it is dropped separately when its row is
    // hidden.
    if (const QModelIndex current = selection->currentIndex();
        current.isValid() && list->isRowHidden(current.row()))
        selection->clearCurrentIndex();
}

void CItemFinder::ShowAll(QTableView& list)
{
    const int rows = list.model() ? list.model()->rowCount() : 0;
    for (int row = 0; row < rows; ++row)
        if (list.isRowHidden(row))
            list.setRowHidden(row, false);
    if (&list == filtered_)
        hidden_ = 0;
}

void CItemFinder::EnterOnList()
{
    QTableView* list = CurrentList();
    if (!list || !list->model())
        return;
    const TextTable& table = view_.Session().items.Shown();
    const int listId = kItemListIds[view_.Session().items.currentTab];
    // The first found is the top one the designer sees.
    int firstShown = -1;
    bool shownSelected = false;
    // Stops at the first visible selected row. With view rows 2 and 5 visible and 5 selected, the
    // selection is left alone; with neither selected, row 2 becomes current before Enter is sent.
    for (int shown = 0; shown < list->model()->rowCount() && !shownSelected; ++shown) {
        if (list->isRowHidden(shown))
            continue;
        if (firstShown < 0)
            firstShown = shown;
        shownSelected = table.IsSelected(view_.Lists().TableRow(listId, shown));
    }
    if (!shownSelected && firstShown >= 0)
        list->setCurrentIndex(list->model()->index(firstShown, 0));
    // The list's own Enter, so the form runs what it runs for a person pressing it there.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    // Read again after the event, since handling Enter can move the current index.
    if (const QModelIndex current = list->currentIndex(); current.isValid())
        list->scrollTo(current);
}

void CItemFinder::keyPressEvent(QKeyEvent* event)
{
    QTableView* list = CurrentList();
    switch (event->key()) {
    case Qt::Key_Escape:
        // With the field already empty, Escape goes on to QLineEdit.
        if (!text().isEmpty()) {
            clear();
            ApplyFilter();
            if (list && list->currentIndex().isValid()) {
                // The rows shown again count before the scroll.
                list->doItemsLayout();
                list->scrollTo(list->currentIndex());
            }
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EnterOnList();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (list) {
            // Moves through the rows found while the text can still be changed.
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
            QApplication::sendEvent(list, &copy);
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void CItemFinder::showEvent(QShowEvent* event)
{
    // The tabs come at the form's start-up, after the field was made.
    Place();
    QLineEdit::showEvent(event);
}

bool CItemFinder::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class's answer is returned, so the parent still handles
    // its resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        Place();
    return QLineEdit::eventFilter(watched, event);
}

void CItemFinder::Place()
{
    auto* tabs = qobject_cast<DialogTabControl*>(parentWidget());
    if (!tabs)
        return;
    // The tabs take the left of the strip; the field stays clear of them on the template's
    // width.
    const QTabBar* bar = tabs->TabBar();
    // Without tabs the bar gives no useful height, so the field's own stands in until showEvent
    // places it again.
    const int stripHeight = bar->count() ? bar->sizeHint().height() : sizeHint().height();
    // A tab control 450 wide gives a field 150 wide at x 298; from 600 up the width stays at 200.
    const int width = std::min(kFieldWidth, tabs->width() / 3);
    const int height = std::min(sizeHint().height(), stripHeight - kMargin);
    setGeometry(tabs->width() - width - kMargin, (stripHeight - height) / 2, width, height);
    raise();
}

} // namespace velmora
