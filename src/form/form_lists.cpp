/*
 * Keeps the form's table views in step with the session's tables, along with their column widths,
 * sort order and row mapping. Each list is a chain of table, model, sorting proxy and view, and
 * lists with the same key share widths and sorting. Refresh pulls the tables into the models and
 * then puts back widths, sort mark and scroll position. Widths live in two maps by key and
 * caption: the current ones, and those set by the user, which later fits leave alone. Two members,
 * dragging_ and applying_, tell a user's drag on a caption's edge from resizes made by the code.
 */
#include "form/form_lists.h"

#include "characters/character_table.h"
#include "common/tsv.h"
#include "form/dialog_builder.h"
#include "form/form_bindings.h"
#include "form/qt_text.h"
#include "session/editor_session.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>

namespace velmora {

// These strings are both the keys of the width maps and the argument of DesignerWidthsChanged, so
// widths stored under one of them are found again only while its text stays the same.
const QString FormLists::kItems = QStringLiteral("Items");
const QString FormLists::kCharacters = QStringLiteral("CharList");
const QString FormLists::kStats = QStringLiteral("CharInfo");
const QString FormLists::kImages = QStringLiteral("ImageInfo");

namespace {

// Before an import's fit, and for a column none was fitted for.
constexpr int kDefaultColumnWidth = 50;

} // namespace

// Keeps references to built and session, so both must outlive this object. The views must already
// exist when it runs.
FormLists::FormLists(const DialogWidgets& built, EditorSession& session, QObject* parent)
    : QObject(parent), built_(built), session_(session)
{
    // Follows the order of kItemListIds, which puts list 1003, the one with every item, first.
    // ListsOf keeps that order, and the fits measure the first list it returns.
    for (int c = 0; c < kItemCategoryCount; ++c) {
        ItemTable& table = session.items.tables[std::size_t(c)];
        Add(kItemListIds[c], kItems, &table, table);
    }
    Add(kCharacterListId, kCharacters, &session.characters.Characters(),
        session.characters.Characters());
    // Without a writable table, Add builds the model on the const one.
    Add(kStatListId, kStats, nullptr, session.characters.Stats());
    // Relies on the stat list being the last one added, so nothing may be added between these two
    // lines.
    lists_.back()->model->TranslateLabels("CharacterStats");
    Add(kImageListId, kImages, &session.images.imageTable, session.images.imageTable);
    // Starts from the present count, so the first Refresh fits the item and image lists only if an
    // import has happened since.
    fittedImport_ = session.items.ImportCount();
}

// Within a List the proxy is declared after the model and so is destroyed before it; the proxy
// never outlives its source.
FormLists::~FormLists() = default;

// Builds the chain for one list and wires its header. A null table selects the model's const
// overload, which reads from shown; otherwise shown is not used.
void FormLists::Add(int id, const QString& key, TextTable* table, const TextTable& shown)
{
    auto list = std::make_unique<List>();
    list->id = id;
    list->key = key;
    // Get casts with qobject_cast and gives null for a missing id or another widget type. The view
    // is used unchecked below, so the template must have a list view with this id.
    list->view = built_.Get<QTableView>(id);
    list->model = table ? std::make_unique<TextTableModel>(*table, this)
                        : std::make_unique<TextTableModel>(shown, this);
    list->sorted = std::make_unique<SortedTableModel>(*list->model, this);
    QTableView* view = list->view;
    // setModel gives the view a new selection model, so Attach must come after it; before it, the
    // model would hold on to a selection the view no longer uses.
    view->setModel(list->sorted.get());
    list->model->Attach(view->selectionModel());
    QHeaderView* header = view->horizontalHeader();
    header->setDefaultSectionSize(kDefaultColumnWidth);
    // Our own fit on a double-click on a caption's edge: the whole column, every row.
    disconnect(header, &QHeaderView::sectionHandleDoubleClicked, view,
               &QTableView::resizeColumnToContents);
    // The slots keep this raw pointer. It stays valid when lists_ grows, because the vector then
    // moves the unique_ptrs and not the List objects.
    const List* made = list.get();
    connect(header, &QHeaderView::sectionHandleDoubleClicked, this,
            [this, made](int column) { FitColumn(made->key, column); });
    connect(header, &QHeaderView::sectionResized, this,
            [this, made](int column, int, int width) { OnSectionResized(*made, column, width); });
    // Mouse events on a header go to its viewport, so the filter has to be installed there to see
    // a drag begin.
    header->viewport()->installEventFilter(this);
    if (key == kStats) {
        // The summary's order is its own; its values take what its labels leave.
        header->setSectionsClickable(false);
        header->setStretchLastSection(true);
    } else {
        header->setSectionsClickable(true);
        connect(header, &QHeaderView::sectionClicked, this,
                [this, key](int column) { OnSectionClicked(key, column); });
    }
    lists_.push_back(std::move(list));
}

// The pointer stays valid as long as this object, since lists are added only during construction.
// An unknown id gives null, and the callers test for it.
const FormLists::List* FormLists::Find(int id) const
{
    for (const auto& list : lists_)
        if (list->id == id)
            return list.get();
    return nullptr;
}

// Accepts the viewport as well as the view, because mouse events reach the first and key events
// the second.
int FormLists::IdOf(const QObject* object) const
{
    for (const auto& list : lists_)
        if (object == list->view || object == list->view->viewport())
            return list->id;
    return 0;
}

// Goes through the proxy, so a row stays the right one under any sorting. An unknown list gives
// -1, the same answer as a row outside the table.
int FormLists::TableRow(int id, int viewRow) const
{
    const List* list = Find(id);
    return list ? list->sorted->SourceRow(viewRow) : -1;
}

int FormLists::ViewRow(int id, int tableRow) const
{
    const List* list = Find(id);
    return list ? list->sorted->ViewRow(tableRow) : -1;
}

// Keeps the order in which the lists were added: nine for kItems with the full list first, one for
// each of the other keys, none for an unknown key.
std::vector<FormLists::List*> FormLists::ListsOf(const QString& key) const
{
    std::vector<List*> found;
    for (const auto& list : lists_)
        if (list->key == key)
            found.push_back(list.get());
    return found;
}

// Reads the table's own column name and not the model's header text, so the key of a width does
// not depend on how the header is displayed. A column out of range gives an empty string, which
// SetWidth takes as a reason to do nothing.
QString FormLists::Caption(const List& list, int column) const
{
    const auto& columns = list.model->Table().Columns();
    return column >= 0 && column < int(columns.size()) ? ToQString(columns[std::size_t(column)])
                                                       : QString();
}

// Each model is refreshed in every call, but the grid, widths, sort mark and scroll position are
// redone only for a list whose shape changed. The import fit waits until after the loop, when all
// models already show the new tables.
void FormLists::Refresh()
{
    for (const auto& list : lists_) {
        QTableView* view = list->view;
        // Read before the model refreshes, because that can move the view; it is put back last,
        // once the columns have their widths.
        const int scroll = view->verticalScrollBar()->value();
        list->model->Refresh();
        if (!list->model->ShapeChanged())
            continue;
        // The import gives the item and image lists their grid lines; the others have them
        // always.
        view->setShowGrid(list->key == kStats || list->key == kCharacters ||
                          list->model->columnCount() > 0);
        if (list->key == kCharacters && !charactersFitted_ && list->model->columnCount() > 0) {
            // The character list's own widths, wider where the list read needs it.
            charactersFitted_ = true;
            // Widths restored before the columns came are already in here, and they win over both
            // the built-in and the measured width.
            const QHash<QString, int> designer = designer_.value(kCharacters);
            QHash<QString, int>& widths = widths_[kCharacters];
            const auto& headers = CharacterColumnHeaders();
            const int cap = built_.units.X(kFitCapUnits);
            for (int c = 0; c < int(headers.size()); ++c) {
                // With no width set by the user, the larger of the built-in and the measured width
                // counts: 80 built in and 95 measured gives 95, while 80 and 60 gives 80. A header
                // the model has no column for measures 0 and keeps its built-in width.
                const QString caption = ToQString(headers[std::size_t(c)].caption);
                widths.insert(caption, designer.contains(caption)
                                           ? designer.value(caption)
                                           : std::max(headers[std::size_t(c)].width,
                                                      ContentWidth(list->id, c, cap)));
            }
        }
        if (list->key == kStats && !statsFitted_ && list->model->columnCount() > 0) {
            // Its labels are the interface's: fitted once, in the language shown.
            statsFitted_ = true;
            FitColumns(kStats);
        }
        // A sort by a column that is no longer there gives the table's order back.
        if (list->sorted->SortedColumn() >= list->model->columnCount())
            list->sorted->SortBy(SortedTableModel::kTableOrder, Qt::AscendingOrder);
        // Runs after the fits above, which for the character list only fill the map; this call is
        // what puts those widths on the header.
        ApplyWidths(*list);
        ShowSortIndicator(*list);
        view->verticalScrollBar()->setValue(scroll);
    }
    // Compares for inequality, so several imports between two refreshes lead to a single fit, and
    // refreshes without an import to none.
    if (session_.items.ImportCount() != fittedImport_) {
        fittedImport_ = session_.items.ImportCount();
        FitColumns(kItems);
        FitColumns(kImages);
    }
}

// Columns with no width kept for their caption get the default of 50 pixels.
void FormLists::ApplyWidths(const List& list)
{
    const QHash<QString, int> widths = widths_.value(list.key);
    // resizeSection emits sectionResized, and this flag keeps OnSectionResized from recording the
    // change as the user's. The old value is saved and put back, so a nested call does not clear
    // the flag for its caller.
    const bool wasApplying = std::exchange(applying_, true);
    QHeaderView* header = list.view->horizontalHeader();
    // The summary's last column stretches over what the others leave.
    const int columns = list.model->columnCount() - (header->stretchLastSection() ? 1 : 0);
    for (int c = 0; c < columns; ++c) {
        const int width = widths.value(Caption(list, c), kDefaultColumnWidth);
        if (header->sectionSize(c) != width)
            header->resizeSection(c, width);
    }
    applying_ = wasApplying;
}

// The column is turned into a caption using the first list, and the same index is then resized in
// every list of the key, so these lists must have their columns in the same order. Without lists
// or a caption nothing is stored.
void FormLists::SetWidth(const QString& key, int column, int width, bool byDesigner)
{
    const std::vector<List*> lists = ListsOf(key);
    if (lists.empty())
        return;
    const QString caption = Caption(*lists.front(), column);
    if (caption.isEmpty())
        return;
    widths_[key].insert(caption, width);
    if (byDesigner)
        designer_[key].insert(caption, width);
    const bool wasApplying = std::exchange(applying_, true);
    for (List* list : lists)
        if (column < list->model->columnCount() &&
            list->view->horizontalHeader()->sectionSize(column) != width)
            list->view->horizontalHeader()->resizeSection(column, width);
    // The flag is put back and the maps are up to date before the signal goes out, so a receiver
    // that calls DesignerWidths gets the new width.
    applying_ = wasApplying;
    if (byDesigner)
        emit DesignerWidthsChanged(key);
}

void FormLists::OnSectionResized(const List& list, int column, int width)
{
    // Only a drag on the caption's edge is the designer's; the view's own resizes are not,
    // nor what a stretching last column takes.
    QHeaderView* header = list.view->horizontalHeader();
    // All three tests are needed: applying_ rules out resizes made here, dragging_ rules out other
    // headers, and the last one rules out a stretched column whose width follows the view.
    // Dragging an edge in one item list thus resizes the other eight through SetWidth without each
    // of them reporting back.
    if (applying_ || dragging_ != header ||
        (header->stretchLastSection() && column == header->count() - 1))
        return;
    SetWidth(list.key, column, width, true);
}

// Measures the model and not the proxy, so sorting has no effect on the result. A missing list or
// column gives 0.
int FormLists::ContentWidth(int id, int column, int cap) const
{
    const List* list = Find(id);
    if (!list || column < 0 || column >= list->model->columnCount())
        return 0;
    const QTableView& view = *list->view;
    const QHeaderView& header = *view.horizontalHeader();
    const QStyle* style = view.style();
    // The caption as the header's style lays it out, with room for a sort mark.
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.text = list->model->headerData(column, Qt::Horizontal).toString();
    option.sortIndicator = QStyleOptionHeader::SortDown;
    int width =
        style->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header).width();
    // Each cell as the delegate lays it out: its text within the focus frame's margins.
    const int cellMargin =
        2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
    const QFontMetrics metrics = view.fontMetrics();
    // Texts already measured are skipped, which spares work in columns that repeat a few values
    // over many rows.
    QSet<QString> seen;
    int text = 0;
    const int rows = list->model->rowCount();
    // Stops once the cap is reached, since longer texts could not change the result. With a cap of
    // 200 and a margin of 6, a text 194 pixels wide ends the loop; the extra pixels below make it
    // 202 with a grid, and the final min gives 200.
    for (int row = 0; row < rows && text + cellMargin < cap; ++row) {
        const QString cell = list->model->index(row, column).data().toString();
        if (cell.isEmpty() || seen.contains(cell))
            continue;
        seen.insert(cell);
        text = std::max(text, metrics.horizontalAdvance(cell));
    }
    // A pixel more for the grid line.
    width = std::max(width, text + cellMargin + 1 + int(view.showGrid()));
    // The cap also limits the caption, so a long one can be cut short.
    return std::min(width, cap);
}

// Measures the first list only and gives the result to every list of the key, so a column has the
// same width on each item tab.
void FormLists::FitColumns(const QString& key, int cap)
{
    const std::vector<List*> lists = ListsOf(key);
    if (lists.empty())
        return;
    // A negative cap means the default. Dialog units scale with the font: with an average
    // character width of 6, 120 units are 120 × 6 / 4 = 180 pixels.
    if (cap < 0)
        cap = built_.units.X(kFitCapUnits);
    // The first list of a key holds every row (All).
    const List& measured = *lists.front();
    QHash<QString, int>& widths = widths_[key];
    const QHash<QString, int> designer = designer_.value(key);
    // A stretched last column is left out, as its width comes from the space that remains.
    const int columns = measured.model->columnCount() -
                        (measured.view->horizontalHeader()->stretchLastSection() ? 1 : 0);
    for (int c = 0; c < columns; ++c) {
        const QString caption = Caption(measured, c);
        widths.insert(caption, designer.contains(caption) ? designer.value(caption)
                                                          : ContentWidth(measured.id, c, cap));
    }
    for (List* list : lists)
        ApplyWidths(*list);
}

// Unlike FitColumns, this stores the result as the user's own width, so later import fits keep it.
// It also replaces a width the user had set before.
void FormLists::FitColumn(const QString& key, int column)
{
    const std::vector<List*> lists = ListsOf(key);
    if (lists.empty())
        return;
    // Asked for, the whole text, as far as the list can show it.
    const List& measured = *lists.front();
    // Allows more than an import's fit when the list is wide: a default cap of 180 pixels in a
    // viewport of 600 becomes 600.
    const int cap = std::max(built_.units.X(kFitCapUnits), measured.view->viewport()->width());
    SetWidth(key, column, ContentWidth(measured.id, column, cap), true);
}

QHash<QString, int> FormLists::DesignerWidths(const QString& key) const
{
    return designer_.value(key);
}

// Merges into what is already set: captions not in the argument keep their widths, and empty
// captions or widths of 0 or less are skipped. It emits no DesignerWidthsChanged, so restoring
// stored widths is not reported as a change by the user.
void FormLists::SetDesignerWidths(const QString& key, const QHash<QString, int>& widths)
{
    QHash<QString, int>& set = designer_[key];
    QHash<QString, int>& current = widths_[key];
    for (auto at = widths.cbegin(); at != widths.cend(); ++at)
        if (!at.key().isEmpty() && at.value() > 0) {
            // Both maps are needed: the first makes later fits respect the width, the second is
            // the one ApplyWidths reads. Captions with no column yet wait there until a Refresh
            // brings them.
            set.insert(at.key(), at.value());
            current.insert(at.key(), at.value());
        }
    for (List* list : ListsOf(key))
        ApplyWidths(*list);
}

// A click in one list moves the sort on in every list of the key, which keeps the item tabs in one
// order.
void FormLists::OnSectionClicked(const QString& key, int column)
{
    for (List* list : ListsOf(key)) {
        list->sorted->CycleSort(column);
        ShowSortIndicator(*list);
    }
}

// Sets the mark from the proxy's state, because the header changes its own indicator on a click
// and knows nothing of the third step back to the table's order. A negative column hides it.
void FormLists::ShowSortIndicator(const List& list)
{
    QHeaderView* header = list.view->horizontalHeader();
    const int column = list.sorted->SortedColumn();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, list.sorted->SortedOrder());
}

QString FormLists::HighlightedRowsText(int id, int* count) const
{
    // Cleared first, so that the early returns below leave 0 and not the caller's old value.
    if (count)
        *count = 0;
    const List* list = Find(id);
    if (!list)
        return {};
    // Reading through the proxy gives rows in the order shown on screen.
    const QAbstractItemModel& shown = *list->sorted;
    const int columns = shown.columnCount();
    TsvRows rows;
    std::vector<std::u16string> captions;
    for (int c = 0; c < columns; ++c)
        captions.push_back(FromQString(shown.headerData(c, Qt::Horizontal).toString()));
    QItemSelectionModel* selection = list->view->selectionModel();
    for (int row = 0; row < shown.rowCount(); ++row) {
        // One selected cell is enough for its whole row to be taken.
        if (list->view->isRowHidden(row) || !selection->rowIntersectsSelection(row))
            continue;
        std::vector<std::u16string> cells;
        for (int c = 0; c < columns; ++c)
            cells.push_back(FromQString(shown.index(row, c).data().toString()));
        rows.push_back(std::move(cells));
    }
    // Without this, an empty selection would still give a line of captions.
    if (rows.empty())
        return {};
    // Counted before the captions go in: three highlighted rows give a count of 3 and four lines
    // of text.
    if (count)
        *count = int(rows.size());
    rows.insert(rows.begin(), std::move(captions));
    return ToQString(WriteTsv(rows));
}

// Only watches: the base class's answer lets the event through, so the header still handles it.
// The filter runs before the header does, so dragging_ is set by the time the first sectionResized
// of a drag arrives.
bool FormLists::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        for (const auto& list : lists_) {
            QHeaderView* header = list->view->horizontalHeader();
            if (watched != header->viewport())
                continue;
            // A left press anywhere on the header sets this, not just one on an edge; that does no
            // harm, as it is read only when a section is resized. A release or a press of another
            // button clears it.
            dragging_ = event->type() == QEvent::MouseButtonPress &&
                                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
                            ? header
                            : nullptr;
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora
