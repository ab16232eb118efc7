/*
 * Joins the dialog's controls to the editor session. User actions arrive as signals or through
 * eventFilter and go through RunRoute or directly to Run, which copies the controls into the
 * session, performs the operation and copies the session back. PullFields and PushFields are the
 * two directions of that copy and walk the same field bindings, so a field has to be handled in
 * both. Two flags guard the cycle: inOperation_ drops operations started during another one, and
 * pushing_ keeps tab changes made by the code from counting as the user's. Wire must have run
 * before the other methods, since it creates lists_.
 */
#include "form/db_main_view.h"

#include "form/form_bindings.h"
#include "form/item_finder.h"
#include "form/qt_text.h"
#include "preview/widget/message_box_sink.h"
#include "workbook/workbook_link.h"

#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <utility>

namespace velmora {

namespace {

// Entries of a combo box as the core holds them; rewritten only when they differ, so that an
// open drop-down list is not rebuilt under the user.
void ShowEntries(QComboBox& combo, const std::vector<std::u16string>& entries, int chosen)
{
    // Equal counts are needed first; the loop then stops at the first entry that differs.
    bool same = combo.count() == int(entries.size());
    for (int i = 0; same && i < combo.count(); ++i)
        same = FromQString(combo.itemText(i)) == entries[std::size_t(i)];
    if (!same) {
        combo.clear();
        for (const auto& entry : entries)
            combo.addItem(ToQString(entry));
    }
    // Applied even when the entries were left alone. An index outside the list, such as -1 or 4 in
    // a list of four, leaves nothing chosen.
    combo.setCurrentIndex(chosen >= 0 && chosen < combo.count() ? chosen : -1);
}

// Each item category has a list control of its own, so an item list is recognised by its id being
// in that table.
bool IsItemList(int id)
{
    return std::find(std::begin(kItemListIds), std::end(kItemListIds), id) !=
           std::end(kItemListIds);
}

} // namespace

// Several members are built from others: messages_ may refer to boxes_, session_ takes messages_,
// and built_ fills canvas_. Members are initialised in the order the class declares them, so that
// order matters here. The callback passed to BuildDialog supplies the preview control and records
// it in preview_ on the way. Without a sink from the caller, messages go to the view's own boxes_.
CDBMainView::CDBMainView(WorkbookLink& link, MessageSink* messages,
                         const std::filesystem::path& workDir, QWidget* parent)
    : QScrollArea(parent), workDir_(workDir), boxes_(this),
      messages_(messages ? *messages : static_cast<MessageSink&>(boxes_)),
      session_(link, messages_), canvas_(new QWidget),
      built_(
          BuildDialog(MainFormTemplate(), canvas_, [this](const DialogControl&, QWidget* parent) {
              preview_ = new CCharViewer(parent);
              return preview_;
          }))
{
    setObjectName(QStringLiteral("CDBMainView"));
    setWidget(canvas_);
    // The canvas follows the window down to the layout's minimum; below it the form scrolls.
    setWidgetResizable(true);
    canvas_->installEventFilter(this);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    preview_->SetMessageSink(&messages_);
    previewBar_ = preview_->MakeToolBar(canvas_);
    PlacePreviewBar();
    session_.BindPreview(preview_, [this] { preview_->ReloadAnimation(); });
    // Comes before the finder and SetTabOrder, because Wire creates lists_ and SetTabOrder needs
    // both lists_ and finder_.
    Wire();
    finder_ = new CItemFinder(*this);
    SetTabOrder();
}

// Slots the finder into the Tab order just before the first item list. It looks for the last
// control ahead of that list which takes focus by Tab, then chains that control, the finder and
// the list.
void CDBMainView::SetTabOrder()
{
    // Tab then leaves a table for the next control instead of walking through its cells.
    for (const auto& list : lists_->Lists())
        list->view->setTabKeyNavigation(false);
    QWidget* before = nullptr;
    for (QWidget* widget : built_.inOrder) {
        if (widget == Control(kItemListIds[0]))
            break;
        if (widget->focusPolicy() & Qt::TabFocus)
            before = widget;
    }
    finder_->setFocusPolicy(Qt::StrongFocus);
    // Stays null if no control ahead of the list accepts Tab; the finder is then only placed
    // before the list.
    if (before)
        QWidget::setTabOrder(before, finder_);
    QWidget::setTabOrder(finder_, Control(kItemListIds[0]));
}

CDBMainView::~CDBMainView()
{
    // The preview goes with the canvas; the session must not reach it meanwhile.
    session_.BindPreview(nullptr, {});
    preview_->StopFrameTimer();
}

void CDBMainView::Wire()
{
    lists_ = new FormLists(built_, session_, this);
    for (const auto& list : lists_->Lists()) {
        // Both objects are watched because mouse events arrive at a table's viewport and key
        // presses at the table itself.
        list->view->viewport()->installEventFilter(this);
        list->view->installEventFilter(this);
    }

    // The item combos hold their fixed entries from the start.
    for (const FieldBinding& b : FieldBindings()) {
        if (b.kind != FieldKind::ItemCombo)
            continue;
        auto* combo = Get<QComboBox>(b.id);
        for (const auto& entry : ComboItems(ItemColumn(b.index)))
            combo->addItem(ToQString(entry));
        // A new drop-down list has nothing chosen; Qt would choose its first entry.
        combo->setCurrentIndex(-1);
    }

    // Connects each control named in the route table by the kind of notice it sends. The handlers
    // capture the id and look the route up again in RunRoute.
    for (const Route& route : Routes()) {
        QWidget* control = Control(route.id);
        const int id = route.id;
        switch (route.notice) {
        case Notice::Clicked:
            connect(qobject_cast<QPushButton*>(control), &QPushButton::clicked, this,
                    [this, id] { RunRoute(id, 0); });
            control->setToolTip(ButtonTip(id));
            break;
        case Notice::DoubleClicked:
            // Seen on the viewport (eventFilter), so that beside the rows it gives -1.
            break;
        case Notice::Picked: {
            auto* combo = qobject_cast<QComboBox*>(control);
            // A choice (mouse, or keyboard on the closed box). A list closed without one
            // changes nothing: the slot's index edit keeps what it holds.
            connect(combo, &QComboBox::activated, this, [this, id] { RunRoute(id, 0); });
            break;
        }
        case Notice::TabChanged: {
            // currentChanged is also emitted when code switches or rebuilds the tabs, so the
            // handler checks pushing_ to react to the user alone.
            auto* tabs = qobject_cast<DialogTabControl*>(control)->TabBar();
            connect(tabs, &QTabBar::currentChanged, this, [this, id](int tab) {
                if (!pushing_)
                    RunRoute(id, tab);
            });
            break;
        }
        }
    }
    // The Enter key is seen before the focused control.
    for (QWidget* widget : built_.inOrder)
        widget->installEventFilter(this);
}

void CDBMainView::OnInitialUpdate()
{
    auto* tabs = Get<DialogTabControl>(kTabControlId)->TabBar();
    // Removing and inserting tabs changes the current one and would run the tab route for each
    // step without this flag.
    pushing_ = true;
    while (tabs->count() > 0)
        tabs->removeTab(0);
    for (int c = 0; c < kItemCategoryCount; ++c)
        tabs->insertTab(c, ToQString(CategoryCaption(ItemCategory(c))));
    pushing_ = false;
    auto* characters = Get<QTableView>(kCharacterListId);
    characters->setShowGrid(true);
    characters->setSelectionBehavior(QAbstractItemView::SelectRows);
    ShowCurrentList();
    characters->show();
    // The characters are loaded before the closing Refresh, which is what brings them into the
    // lists.
    session_.LoadCharacters(workDir_);
    preview_->Start(workDir_);
    preview_->show();
    preview_->StartFrameTimer();
    Refresh();
}

// Imports the sheet inside Run, so the lists are already updated when it returns, and any message
// is shown as part of the operation. Returns false as well when Run drops the call because another
// operation is under way.
bool CDBMainView::FinishExcelOpen(std::int32_t sheetIndex)
{
    bool imported = false;
    Run([&] {
        WorkbookCommands& commands = session_.commands;
        imported = session_.ImportSheet(sheetIndex);
        // Judged by the sheet names: a workbook that could not be opened has none listed. This
        // separates a failed open from a failed choice of sheet in the messages below.
        const bool opened = !commands.Listing().names.empty();
        // OK with no sheet chosen in a workbook that opened is the user's choice, not a fault.
        if (imported || (opened && sheetIndex < 0))
            return;
        const MessageText caption = Ui(u"엑셀 열기");
        const std::u16string& failure = session_.items.ImportFailure();
        const auto& names = commands.Listing().names;
        // The index is not negative here: with opened true, a negative one has returned above, and
        // with opened false the test stops at its first part. Only the upper bound is left to
        // check before names is read.
        if (opened && !failure.empty() && sheetIndex < std::int32_t(names.size())) {
            // The sheet was there but could not be read: the import's own reason.
            messages_.Show(caption,
                           Ui(u"%1 시트를 읽을 수 없어 아무것도 가져오지 않았습니다: %2")
                               .Arg(names[std::size_t(sheetIndex)])
                               .Arg(failure),
                           MessageIcon::Warning);
            return;
        }
        // The listing's own error comes first, and the link's last error is taken only if that one
        // is empty. If both are empty, the message goes out without a reason.
        std::u16string reason = commands.Listing().openError;
        if (reason.empty())
            reason = session_.link.TakeLastError();
        MessageText text = opened ? Ui(u"워크시트를 선택할 수 없어 아무것도 가져오지 않았습니다")
                                  : Ui(u"엑셀 파일을 열 수 없습니다");
        if (!reason.empty())
            text = MessageText(u"%1: %2").Arg(std::move(text)).Arg(reason);
        messages_.Show(caption, text, MessageIcon::Warning);
    });
    return imported;
}

void CDBMainView::Undo()
{
    Run([this] { session_.Undo(); });
}

void CDBMainView::Redo()
{
    Run([this] { session_.Redo(); });
}

void CDBMainView::ReloadAnimData()
{
    Run([this] { session_.images.ReloadAnimData(); });
}

// Gives every operation the same frame: pull the controls, run, show the session, then report. A
// call made while another is running is discarded, not queued, so op may never run, and callers
// must not count on its effects.
void CDBMainView::Run(const std::function<void()>& op)
{
    // A message box inside an operation runs the event loop; what it lets through waits.
    if (inOperation_)
        return;
    inOperation_ = true;
    // Has to precede op, which would otherwise work with the field texts of the last operation,
    // and ShowSession would then overwrite what the user typed.
    PullFields();
    session_.TakeNote(); // not this operation's
    op();
    ShowSession();
    // Cleared before the signals, so that a slot connected to Changed or Noted can start an
    // operation of its own.
    inOperation_ = false;
    const MessageText note = session_.TakeNote();
    emit Changed();
    // Emitted after each operation, with an empty string if it left no note, so a receiver can
    // drop the previous one.
    emit Noted(note.empty() ? QString() : TranslatedText(note));
}

// Runs the first route registered for the control and does nothing for an unknown id. A picked
// combo gets the fixed arg of its route; the others get value, which is the tab's index, the
// double-clicked table row or 0 for a button.
void CDBMainView::RunRoute(int id, int value)
{
    for (const Route& route : Routes())
        if (route.id == id) {
            Run([&] { route.run(*this, route.notice == Notice::Picked ? route.arg : value); });
            return;
        }
}

// Copies the controls' contents into the session by binding kind, with b.index selecting the
// element. It is the counterpart of PushFields.
void CDBMainView::PullFields()
{
    EditorSession& s = session_;
    for (const FieldBinding& b : FieldBindings()) {
        QWidget* control = Control(b.id);
        const auto i = std::size_t(b.index);
        switch (b.kind) {
        case FieldKind::ItemEdit:
            s.items.fields[i].text = FromQString(qobject_cast<QLineEdit*>(control)->text());
            break;
        case FieldKind::ItemCombo: {
            // Only a pick of the user's changes the box: pulling it unchanged must keep the
            // unlisted cell it shows.
            const int picked = qobject_cast<QComboBox*>(control)->currentIndex();
            if (picked != s.items.fields[i].chosen)
                s.items.ChooseComboItem(b.index, picked);
            break;
        }
        case FieldKind::CharName:
            (b.index == 0 ? s.characters.nameK : s.characters.nameE) =
                FromQString(qobject_cast<QLineEdit*>(control)->text());
            break;
        case FieldKind::SlotIndex:
            s.characters.indexEdits[i] = FromQString(qobject_cast<QLineEdit*>(control)->text());
            break;
        case FieldKind::SlotCombo:
            s.characters.combos[i].Choose(qobject_cast<QComboBox*>(control)->currentIndex());
            break;
        case FieldKind::ImageEdit:
            s.images.edits[i] = FromQString(qobject_cast<QLineEdit*>(control)->text());
            break;
        }
    }
}

void CDBMainView::PushFields()
{
    EditorSession& s = session_;
    for (const FieldBinding& b : FieldBindings()) {
        QWidget* control = Control(b.id);
        const auto i = std::size_t(b.index);
        auto setText = [control](const std::u16string& text) {
            auto* edit = qobject_cast<QLineEdit*>(control);
            // Setting an equal text would still move the cursor and clear the edit's undo history,
            // so the control is touched only when the text differs.
            if (FromQString(edit->text()) != text) {
                edit->setText(ToQString(text));
                // A text wider than its edit shows from its start, not scrolled to its end.
                edit->setCursorPosition(0);
            }
        };
        switch (b.kind) {
        case FieldKind::ItemEdit:
            setText(s.items.fields[i].text);
            break;
        case FieldKind::ItemCombo: {
            auto* combo = qobject_cast<QComboBox*>(control);
            ShowEntries(*combo, ComboItems(ItemColumn(b.index)), s.items.fields[i].chosen);
            // A cell that is none of the entries shows as it stands, greyed, with none chosen.
            const QString unlisted = ToQString(s.items.fields[i].unlisted);
            if (combo->placeholderText() != unlisted)
                combo->setPlaceholderText(unlisted);
            break;
        }
        case FieldKind::CharName:
            setText(b.index == 0 ? s.characters.nameK : s.characters.nameE);
            break;
        case FieldKind::SlotIndex:
            setText(s.characters.indexEdits[i]);
            break;
        case FieldKind::SlotCombo:
            ShowEntries(*qobject_cast<QComboBox*>(control), s.characters.combos[i].entries,
                        s.characters.combos[i].chosen);
            break;
        case FieldKind::ImageEdit:
            setText(s.images.edits[i]);
            break;
        }
    }
}

// Redraws without running an operation: neither Changed nor Noted is emitted, and inOperation_ is
// not consulted.
void CDBMainView::Refresh()
{
    // What was typed since the last operation is kept, as the platform's controls keep it.
    PullFields();
    ShowSession();
}

// The lists are refreshed first because RevealAddedRow depends on their new row counts. The item
// list of the current tab is made visible before that scrolling, and pushing_ spans the whole
// method because of the tab switch near its end.
void CDBMainView::ShowSession()
{
    pushing_ = true;
    lists_->Refresh();
    PushFields();
    ShowCurrentList();
    RevealAddedRow();
    auto* tabs = Get<DialogTabControl>(kTabControlId)->TabBar();
    // Before OnInitialUpdate has created the category tabs there may be no tab for this index.
    if (tabs->count() > session_.items.currentTab)
        tabs->setCurrentIndex(session_.items.currentTab);
    pushing_ = false;
}

// Call it just before the operation that adds rows: it notes the present row count, and the next
// ShowSession compares against it. With 40 rows before and 43 after, table row 42 is scrolled into
// view.
void CDBMainView::RevealNewLastRow(int listId)
{
    reveal_ = {listId, Get<QTableView>(listId)->model()->rowCount()};
}

void CDBMainView::RevealAddedRow()
{
    // Takes the request and clears it in one step, so it serves a single refresh. If the operation
    // added nothing, the request is gone and cannot make a later, unrelated operation scroll. An
    // id of 0 means there was no request.
    const Reveal reveal = std::exchange(reveal_, {});
    if (reveal.id == 0)
        return;
    auto* view = Get<QTableView>(reveal.id);
    const int rows = view->model()->rowCount();
    if (rows <= reveal.rowsBefore)
        return;
    // The rows just added are not laid out yet: scrolling would stop at the old end. Sorted,
    // the table's last row may be shown anywhere.
    view->doItemsLayout();
    view->scrollTo(view->model()->index(lists_->ViewRow(reveal.id, rows - 1), 0));
}

// Of the item lists, just the one belonging to the session's current tab is visible.
void CDBMainView::ShowCurrentList()
{
    for (int c = 0; c < kItemCategoryCount; ++c)
        Control(kItemListIds[c])->setVisible(c == session_.items.currentTab);
}

// Handles the keys that act on a whole list and returns true if the key was used up. Copy works in
// any list, while paste applies to item lists alone; in another list the key goes on to the
// control.
bool CDBMainView::ListKey(int listId, const QKeyEvent& key)
{
    if (key.matches(QKeySequence::Copy)) {
        CopyRows(listId);
        return true;
    }
    if (key.matches(QKeySequence::Paste) && IsItemList(listId)) {
        PasteRows(listId);
        return true;
    }
    // Requires Delete without modifiers, so Shift+Delete or Ctrl+Delete does not remove a row.
    if (key.key() == Qt::Key_Delete && key.modifiers() == Qt::NoModifier) {
        // The list's own Delete button.
        const int button = IsItemList(listId)           ? kDeleteItemId
                           : listId == kCharacterListId ? kDeleteCharacterId
                           : listId == kImageListId     ? kDeleteImageId
                                                        : 0;
        // Goes through the button's own route, so the key does exactly what a click does. A list
        // without such a button leaves 0 here, and the key is passed on.
        if (button) {
            RunRoute(button, 0);
            return true;
        }
    }
    return false;
}

void CDBMainView::Tell(const MessageText& text)
{
    emit Noted(TranslatedText(text));
}

void CDBMainView::CopyRows(int listId)
{
    int rows = 0;
    // The text and the row count come from one call; an empty text means nothing is highlighted,
    // and the clipboard then keeps its contents.
    const QString text = lists_->HighlightedRowsText(listId, &rows);
    if (text.isEmpty()) {
        Tell(Ui(u"복사하지 않았습니다: 목록에서 선택한 행이 없습니다."));
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    Tell(Ui(u"복사: %1행").Arg(std::int64_t(rows)));
}

// Goes through reading, planning, asking and adding, and changes the session only in the last
// step. Each earlier exit reports that nothing was pasted, with the reason.
void CDBMainView::PasteRows(int listId)
{
    const MessageText notDone = Ui(u"붙여 넣지 않았습니다");
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) {
        Tell(Ui(u"%1: 클립보드에 텍스트가 없습니다.").Arg(notDone));
        return;
    }
    // The session's present columns are passed along for reading the text. A refusal here or in
    // the plan below concerns the paste as a whole, unlike the single rows collected in plan.left.
    const PastedItems pasted = ReadPastedItems(FromQString(text), session_.items.All().Columns());
    if (!pasted.refusal.empty()) {
        Tell(MessageText(u"%1: %2").Arg(notDone).Arg(pasted.refusal));
        return;
    }
    const PastePlan plan = session_.items.PlanPaste(pasted.rows);
    if (!plan.refusal.empty()) {
        Tell(MessageText(u"%1: %2").Arg(notDone).Arg(plan.refusal));
        return;
    }
    const MessageText caption = Ui(u"붙여 넣기");
    // With no row that can be added there is nothing to confirm, so a warning lists the reasons in
    // place of the question.
    if (plan.added.empty()) {
        messages_.Show(
            caption,
            Ui(u"붙여 넣은 행을 하나도 추가할 수 없습니다:\n%1").Arg(DescribeLeftOut(plan, pasted)),
            MessageIcon::Warning);
        Tell(Ui(u"%1: 추가할 수 있는 행이 없습니다.").Arg(notDone));
        return;
    }
    MessageText question = Ui(u"붙여 넣은 행 %1개를 아이템으로 추가하시겠습니까? 추가는 하나씩 "
                              u"실행 취소할 수 있습니다.")
                               .Arg(std::int64_t(plan.added.size()));
    // The question grows by wrapping: the text so far becomes %1 of a longer one. With three rows
    // to add and two left out, the box asks about 3, then announces 2 and describes them.
    if (!plan.left.empty())
        question = MessageText(u"%1\n\n%2\n%3")
                       .Arg(std::move(question))
                       .Arg(Ui(u"추가하지 않을 행 %1개:").Arg(std::int64_t(plan.left.size())))
                       .Arg(DescribeLeftOut(plan, pasted));
    if (pasted.cellsPastMagic)
        question = MessageText(u"%1\n\n%2")
                       .Arg(std::move(question))
                       .Arg(Ui(u"Magic 열 뒤의 셀은 어느 필드도 받지 않아 쓰지 않습니다."));
    if (!messages_.Confirm(TranslatedText(caption).toStdU16String(),
                           TranslatedText(question).toStdU16String())) {
        Tell(Ui(u"%1: 취소했습니다.").Arg(notDone));
        return;
    }
    // Must come before Run, while the list still has its old row count.
    RevealNewLastRow(listId);
    // Receives all the rows that were read, not just those in plan.added.
    Run([&] { session_.items.PasteItems(pasted.rows); });
}

void CDBMainView::PlacePreviewBar()
{
    // Under the preview, in the room the template leaves left of the item fields.
    const QRect under = preview_->geometry();
    const int height = previewBar_->sizeHint().height();
    // The bar is as wide as the preview and as high as its own hint. QRect::bottom() is the last
    // row inside the rectangle, so a preview at top 10 with height 200 ends at 209, and the bar
    // starts at 212 with two free pixel rows between them.
    previewBar_->setGeometry(under.left(), under.bottom() + 3, under.width(), height);
}

QSize CDBMainView::sizeHint() const
{
    // The form asks for the size its template has in the units the dialog was built with.
    return built_.units.Size(MainFormTemplate());
}

// Watches three kinds of object: the canvas for resizing, the controls for keys, and the lists'
// viewports for double-clicks. Returning true stops an event; the others go to the base class and
// on to their target.
bool CDBMainView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == canvas_) {
        if (event->type() == QEvent::Resize) {
            // The controls are placed first because PlacePreviewBar reads the preview's new
            // geometry.
            built_.Place(canvas_->size());
            PlacePreviewBar();
        }
        return QScrollArea::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Gives 0 for a control that is not one of the lists; the tests below then fail and its
        // Enter key passes through unchanged.
        const int id = lists_->IdOf(watched);
        if (id && ListKey(id, *key))
            return true;
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            break;
        // Not consumed: the control still gets the key.
        if (IsItemList(id))
            Run([this] { session_.items.OnItemEnter(); });
        else if (id == kCharacterListId)
            Run([this] {
                session_.characters.ShowCharacter(
                    session_.characters.Characters().FirstSelectedRow());
            });
        else if (id == kImageListId)
            Run([this] {
                session_.images.OnImageInfoDblClk(session_.images.imageTable.FirstSelectedRow());
            });
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int id = lists_->IdOf(watched);
        auto* view = id ? Get<QTableView>(id) : nullptr;
        // Accepts the left button on the viewport alone, which leaves out double-clicks on the
        // table's headers and on other controls.
        if (!view || watched != view->viewport() || mouse->button() != Qt::LeftButton)
            break;
        const QModelIndex hit = view->indexAt(mouse->position().toPoint());
        // A sorted list shows rows in another order than its table, so the clicked position is
        // translated first. A click below the last row has no valid index and sends -1 to the
        // route.
        RunRoute(id, hit.isValid() ? lists_->TableRow(id, hit.row()) : -1);
        break;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace velmora
