/*
 * Shows a comparison of workbook data as a tree in a dock widget. The old side is either the
 * session's own baseline or a second workbook whose tables are held in other_, and Refresh picks
 * between them by whether other_ is set. CompareWith and CompareWithSaved change that choice and
 * then call Refresh, which computes the comparison, writes the summary line and hands the result
 * to Show for the tree. The form's Changed signal sets stale_, and a hidden panel puts the work
 * off until it becomes visible.
 */
#include "form/changes_panel.h"

#include "form/qt_text.h"

#include "common/atomic_file.h"
#include "common/messages.h"
#include "common/text.h"
#include "diff/compare.h"
#include "form/db_main_view.h"
#include "workbook/workbook_link.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Tests for the exact title "Images"; a table with another title is labelled as items.
QString TableTitle(const diff::RecordTable& table)
{
    return table.title == u"Images" ? QCoreApplication::translate("changes_panel", "이미지")
                                    : QCoreApplication::translate("changes_panel", "아이템");
}

QString KindText(diff::ChangeKind kind)
{
    switch (kind) {
    case diff::ChangeKind::Added:
        return QCoreApplication::translate("changes_panel", "추가");
    case diff::ChangeKind::Removed:
        return QCoreApplication::translate("changes_panel", "삭제");
    case diff::ChangeKind::Renumbered:
        return QCoreApplication::translate("changes_panel", "번호 변경");
    // Leaves the switch for the return below it, so the function also has a text to give for a
    // value outside the enumerators.
    case diff::ChangeKind::Changed:
        break;
    }
    return QCoreApplication::translate("changes_panel", "변경");
}

// The values are the tree's column indexes. The header labels and the text lists built in Show are
// positional, so they must be kept in this same order: the third text of a row lands under Name.
// ColumnCount comes last and so equals the number of columns.
enum Column { Kind, Key, Name, Field, Before, After, ColumnCount };

} // namespace

// The widgets are created without a parent; the layouts and setWidget below hand them to the dock,
// which then owns them. choose is moved into choosePath_ and may be empty.
CChangesPanel::CChangesPanel(CDBMainView& view, MessageSink& messages,
                             std::function<std::optional<QString>()> choose, QWidget* parent)
    : QDockWidget(QCoreApplication::translate("changes_panel", "변경 내용"), parent), view_(view),
      messages_(messages), choosePath_(std::move(choose)), summary_(new QLabel),
      saved_(new QPushButton), choose_(new QPushButton), tree_(new QTreeWidget)
{
    setObjectName(QStringLiteral("ChangesPanel"));
    setAccessibleName(windowTitle());
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    row->addWidget(summary_, 1);
    row->addWidget(saved_);
    row->addWidget(choose_);
    layout->addLayout(row);
    layout->addWidget(tree_);
    summary_->setObjectName(QStringLiteral("ChangesSummary"));
    summary_->setWordWrap(true);
    saved_->setObjectName(QStringLiteral("ChangesSinceSaved"));
    saved_->setText(QCoreApplication::translate("changes_panel", "열었을 때와 비교"));
    choose_->setObjectName(QStringLiteral("ChangesCompareWith"));
    choose_->setText(QCoreApplication::translate("changes_panel", "통합 문서와 비교..."));
    saved_->setToolTip(QCoreApplication::translate(
        "changes_panel", "엑셀 파일을 열거나 저장했을 때와 지금을 비교합니다."));
    choose_->setToolTip(QCoreApplication::translate(
        "changes_panel", "다른 엑셀 파일을 골라 지금의 아이템과 비교합니다."));
    tree_->setObjectName(QStringLiteral("ChangesList"));
    tree_->setAccessibleName(QCoreApplication::translate("changes_panel", "변경 목록"));
    tree_->setColumnCount(ColumnCount);
    tree_->setHeaderLabels({QCoreApplication::translate("changes_panel", "변경"),
                            QStringLiteral("No"),
                            QCoreApplication::translate("changes_panel", "이름"),
                            QCoreApplication::translate("changes_panel", "필드"),
                            QCoreApplication::translate("changes_panel", "이전"),
                            QCoreApplication::translate("changes_panel", "이후")});
    tree_->header()->setSectionResizeMode(QHeaderView::Interactive);
    tree_->setColumnWidth(Kind, 120);
    tree_->setColumnWidth(Key, 70);
    tree_->setColumnWidth(Name, 140);
    tree_->setColumnWidth(Field, 90);
    tree_->setColumnWidth(Before, 160);
    setWidget(body);

    connect(saved_, &QPushButton::clicked, this, &CChangesPanel::CompareWithSaved);
    connect(choose_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a panel built without a chooser is
        // treated like a cancelled dialog.
        if (const auto path = choosePath_ ? choosePath_() : std::nullopt)
            CompareWith(*path);
    });
    connect(&view_, &CDBMainView::Changed, this, [this] {
        // Set even when the panel is hidden, because that is what makes the visibilityChanged
        // handler below refresh later. Refresh clears it again.
        stale_ = true;
        if (isVisible())
            Refresh();
    });
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown && stale_)
            Refresh();
    });
    // Runs once at construction so that the summary and Shown() have content before the first
    // Changed signal.
    Refresh();
}

CChangesPanel::~CChangesPanel() = default;

void CChangesPanel::CompareWithSaved()
{
    // An empty other_ is what switches Refresh back to the session's own baseline; otherPath_ is
    // only read while other_ is set.
    other_.reset();
    otherPath_.clear();
    Refresh();
}

// Works on local tables and assigns them to other_ only after a complete read, so a failure leaves
// the comparison shown before it untouched.
bool CChangesPanel::CompareWith(const QString& path)
{
    // A copy in a folder of its own: the session may hold that very file open, and nothing of
    // the comparison is ever written beside the user's files.
    QTemporaryDir scratch;
    // The copy keeps the chosen file's own name inside the scratch folder. The folder and the copy
    // are deleted when scratch goes out of scope, on each return path.
    const QString copy = scratch.filePath(QFileInfo(path).fileName());
    std::string error;
    diff::WorkbookTables tables;
    // Read as the readers read: a named pipe is refused at once, never waited on.
    const auto bytes =
        scratch.isValid() ? ReadWholeFile(QFile::encodeName(path).toStdString()) : std::nullopt;
    // One flag covers three failures: no scratch folder, an unreadable source and a copy that
    // could not be written. They share the message below; a failure while reading the tables
    // brings its own text in error.
    bool read = bytes && WriteFileAtomically(QFile::encodeName(copy).toStdString(), *bytes);
    if (!read) {
        error = ToUtf8(
            FromQString(QCoreApplication::translate("changes_panel", "파일을 읽을 수 없습니다")));
    } else {
        // Lives in this inner block, so the link is destroyed before scratch removes the folder
        // that holds the file it opened.
        WorkbookLink link;
        // The same sheet number as the session's is read from the other workbook, passed as text:
        // 3 gives "3", while 0 or a negative number, meaning no sheet is chosen, gives "1".
        const std::int32_t sheet = view_.Session().link.ChosenSheet();
        read = diff::ReadWorkbookTables(link, messages_, copy.toStdString(),
                                        std::to_string(sheet > 0 ? sheet : 1), tables, error);
    }
    if (!read) {
        messages_.ShowMessage(
            FromQString(QCoreApplication::translate("changes_panel", "변경 내용")),
            FromQString(QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                        QString::fromStdString(error)),
            MessageIcon::Warning);
        return false;
    }
    // From here the comparison uses these tables in memory, so later edits to the file on disk
    // show only after CompareWith is called again.
    other_ = std::move(tables);
    otherPath_ = path;
    Refresh();
    return true;
}

void CChangesPanel::Refresh()
{
    stale_ = false;
    EditorSession& session = view_.Session();
    // A table without columns stands for no workbook being open. Showing an empty comparison also
    // clears shown_, so Shown() does not return an outdated result; other_ is kept for the next
    // workbook.
    if (session.items.All().ColumnCount() == 0) {
        Show({});
        summary_->setText(QCoreApplication::translate("changes_panel",
                                                      "엑셀 파일을 열면 변경 내용을 보여 줍니다."));
        return;
    }
    // The chosen workbook is passed first and the session's current tables second. Those tables
    // are taken anew on each refresh, while the other side stays as it was read.
    const diff::Comparison comparison =
        other_ ? diff::CompareWorkbooks(*other_, diff::TablesOf(session), "", "")
               : diff::SessionChanges(session);
    Show(comparison);
    int changed = 0, added = 0, removed = 0;
    // Whatever is neither added nor removed counts as changed, renumbered records included: two
    // changed, one renumbered and one added record give 3, 1 and 0.
    for (const auto& table : comparison.tables)
        for (const auto& change : table.diff.changes)
            ++(change.kind == diff::ChangeKind::Added     ? added
               : change.kind == diff::ChangeKind::Removed ? removed
                                                          : changed);
    const QString against =
        other_ ? QCoreApplication::translate("changes_panel", "%1과 비교")
                     .arg(QDir::toNativeSeparators(otherPath_))
               : QCoreApplication::translate("changes_panel", "열었을 때(또는 저장했을 때)와 비교");
    // The wording follows Differs(), not the three counters, which see record changes but not
    // added, removed or reordered columns.
    summary_->setText(
        comparison.Differs()
            ? QCoreApplication::translate("changes_panel", "%1: 변경 %2, 추가 %3, 삭제 %4")
                  .arg(against)
                  .arg(changed)
                  .arg(added)
                  .arg(removed)
            : QCoreApplication::translate("changes_panel", "%1: 차이가 없습니다.").arg(against));
}

void CChangesPanel::Show(const diff::Comparison& comparison)
{
    // Kept so that Shown() returns the comparison the tree displays.
    shown_ = comparison;
    tree_->clear();
    // Notes concern the workbook as a whole, so they become top-level rows beside the tables, with
    // their text in the Name column.
    for (const std::string& note : comparison.notes)
        new QTreeWidgetItem(tree_, {QCoreApplication::translate("changes_panel", "통합 문서"),
                                    {},
                                    QString::fromStdString(note)});
    for (const auto& t : comparison.tables) {
        if (t.diff.Empty())
            continue;
        auto* table = new QTreeWidgetItem(tree_, {TableTitle(t.newTable)});
        // These indexes count the new table's fields, while those of removedFields below count the
        // old table's, since each column exists on one side only. Swapping the tables would show
        // wrong names or read out of range.
        for (int f : t.diff.addedFields)
            new QTreeWidgetItem(table, {QCoreApplication::translate("changes_panel", "열 추가"),
                                        {},
                                        {},
                                        ToQString(t.newTable.fields[f])});
        for (int f : t.diff.removedFields)
            new QTreeWidgetItem(table, {QCoreApplication::translate("changes_panel", "열 삭제"),
                                        {},
                                        {},
                                        ToQString(t.oldTable.fields[f])});
        if (t.diff.fieldsReordered)
            new QTreeWidgetItem(table,
                                {QCoreApplication::translate("changes_panel", "열 순서 변경")});
        for (const auto& change : t.diff.changes) {
            // A removed record has a row in the old table only, so its name, key and field
            // captions come from there; the other kinds use the new table.
            const bool removed = change.kind == diff::ChangeKind::Removed;
            const diff::RecordTable& side = removed ? t.oldTable : t.newTable;
            const int row = removed ? change.oldRow : change.newRow;
            // The old key is preferred wherever there is an old row. An added record has none and
            // takes the new key. When both rows exist and their keys differ, the next step appends
            // the new one, so a record going from 12 to 15 reads "12 → 15".
            QString key =
                ToQString(change.oldRow >= 0 ? t.oldTable.Key(change.oldRow) : side.Key(row));
            if (change.oldRow >= 0 && change.newRow >= 0 &&
                t.oldTable.Key(change.oldRow) != t.newTable.Key(change.newRow))
                key += QStringLiteral(" → ") + ToQString(t.newTable.Key(change.newRow));
            // A negative labelField means the table has no name column, and the cell stays empty.
            auto* record = new QTreeWidgetItem(
                table,
                {KindText(change.kind), key,
                 side.labelField < 0 ? QString() : ToQString(side.Cell(row, side.labelField))});
            // The key column already shows the old and new number, so no field rows are added.
            if (change.kind == diff::ChangeKind::Renumbered)
                continue;
            for (const auto& f : change.fields)
                new QTreeWidgetItem(record, {{},
                                             {},
                                             {},
                                             ToQString(side.fields[f.field]),
                                             ToQString(f.before),
                                             ToQString(f.after)});
            // Added and removed records stay folded, so their field rows do not crowd out the
            // edited ones.
            record->setExpanded(change.kind == diff::ChangeKind::Changed);
        }
        // Moves are given as one total for the table, not as a row for each record.
        if (t.diff.movedRows > 0)
            new QTreeWidgetItem(
                table,
                {QCoreApplication::translate("changes_panel", "순서 변경"),
                 {},
                 QCoreApplication::translate("changes_panel", "%1개 이동").arg(t.diff.movedRows)});
        table->setExpanded(true);
    }
}

} // namespace velmora
