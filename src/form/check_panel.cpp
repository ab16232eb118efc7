/*
 * Lists the findings of a data check in a dockable table and leads from a finding to the row it
 * concerns. Recheck gathers pointers to the session's tables, runs checker_ over them, writes the
 * summary and passes the findings to the model, which resets its rows only if they differ. The
 * form's Changed signal triggers this through OnViewChanged, with stale_ holding the work back
 * while the panel is hidden. ShowFinding goes the other way: it runs an operation on the form, and
 * that operation's own Changed signal may replace the findings while it is still at work.
 */
#include "form/check_panel.h"

#include "form/qt_text.h"

#include "common/text.h"
#include "form/db_main_view.h"
#include "form/form_bindings.h"
#include "form/item_finder.h"
#include "preview/image_references.h"
#include "preview/texture.h"
#include "preview/widget/message_box_sink.h"
#include "workbook/workbook_link.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <tuple>

namespace velmora {

namespace {

// Passes the length along, since a string view need not end in a null character.
QString Q(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

bool Same(const CheckFinding& a, const CheckFinding& b)
{
    return std::tie(a.severity, a.kind, a.source, a.row, a.column, a.what, a.value) ==
           std::tie(b.severity, b.kind, b.source, b.row, b.column, b.what, b.value);
}

} // namespace

QString FindingSeverityText(CheckSeverity severity)
{
    return severity == CheckSeverity::Error ? QCoreApplication::translate("check_panel", "오류")
                                            : QCoreApplication::translate("check_panel", "경고");
}

// The findings as the panel's rows; reset only when they changed, so that the selection and
// the scroll position survive the checks that find the same.
class FindingsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Also the order of kCaptions in headerData and of the column widths set by the panel; the
    // three must change together.
    enum Column { Severity, Place, What, Value, ColumnCount };

    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(findings_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(findings_.size()))
            return {};
        const CheckFinding& f = findings_[std::size_t(index.row())];
        // The icon belongs to the first column only; the severity text is returned for the display
        // role below.
        if (role == Qt::DecorationRole && index.column() == Severity)
            return QApplication::style()->standardIcon(f.severity == CheckSeverity::Error
                                                           ? QStyle::SP_MessageBoxCritical
                                                           : QStyle::SP_MessageBoxWarning);
        // The tooltip repeats the cell's text, which lets a text cut off by its column be read in
        // full, as the list does not wrap words.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case Severity:
            return FindingSeverityText(f.severity);
        case Place:
            return TranslatedText(FindingPlaceText(f, itemSheet_, imageSheet_));
        case What:
            // A finding without a text of its own shows its what string instead.
            return f.text.empty() ? QString::fromStdString(f.what) : TranslatedText(f.text);
        case Value:
            return Q(f.value);
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // The array holds the source texts, and UiText is applied at each call. The range check in
        // the return keeps a section outside the four captions from reading past it.
        static const char16_t* const kCaptions[] = {u"구분", u"위치", u"내용", u"값"};
        return section >= 0 && section < ColumnCount ? UiText("check_panel", kCaptions[section])
                                                     : QVariant();
    }

    // False when nothing changed.
    bool Show(std::vector<CheckFinding> findings, std::u16string itemSheet,
              std::u16string imageSheet)
    {
        // The sheet names take part because the Place column is built from them: the same findings
        // under a renamed sheet must still be redrawn. The four-iterator std::equal also reports
        // lists of different length as unequal.
        const bool same =
            itemSheet == itemSheet_ && imageSheet == imageSheet_ &&
            std::equal(findings.begin(), findings.end(), findings_.begin(), findings_.end(), Same);
        if (same)
            return false;
        // The three members change together between the begin and end calls, so attached views
        // drop their old indexes and do not see new findings beside old sheet names.
        beginResetModel();
        findings_ = std::move(findings);
        itemSheet_ = std::move(itemSheet);
        imageSheet_ = std::move(imageSheet);
        endResetModel();
        return true;
    }
    const std::vector<CheckFinding>& Findings() const { return findings_; }

private:
    std::vector<CheckFinding> findings_;
    std::u16string itemSheet_;
    std::u16string imageSheet_;
};

// The model is a child of the panel; the label and the table get their parent through the layout.
// Recheck comes last because it writes to both the summary and the model.
CCheckPanel::CCheckPanel(CDBMainView& view, QWidget* parent)
    : QDockWidget(QCoreApplication::translate("check_panel", "데이터 검사"), parent), view_(view),
      checker_(ReadImageSize), model_(new FindingsModel(this)), summary_(new QLabel),
      list_(new QTableView)
{
    setObjectName(QStringLiteral("CheckPanel"));
    setAccessibleName(windowTitle());
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(summary_);
    layout->addWidget(list_);
    summary_->setObjectName(QStringLiteral("CheckSummary"));
    list_->setObjectName(QStringLiteral("CheckFindings"));
    list_->setAccessibleName(QCoreApplication::translate("check_panel", "검사 결과"));
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->setColumnWidth(FindingsModel::Severity, 60);
    list_->setColumnWidth(FindingsModel::Place, 170);
    list_->setColumnWidth(FindingsModel::What, 420);
    // Lets eventFilter see the Enter key before the table handles it.
    list_->installEventFilter(this);
    setWidget(body);

    connect(list_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { ShowFinding(index.row()); });
    connect(&view_, &CDBMainView::Changed, this, &CCheckPanel::OnViewChanged);
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown && stale_)
            Recheck();
    });
    Recheck();
}

CCheckPanel::~CCheckPanel() = default;

const std::vector<CheckFinding>& CCheckPanel::Findings() const
{
    return model_->Findings();
}

void CCheckPanel::OnViewChanged()
{
    // Items whose ImgIdx an image delete moved show nothing amiss in the lists: the panel
    // comes up to show them.
    const EditorSession& s = view_.Session();
    // Counted on each change, also while the panel is hidden, since the count decides whether the
    // panel has to appear.
    const std::size_t moved =
        MovedImageReferences(s.items.All(), s.images.imageTable, s.ImagesAtImport()).size();
    // Only a rise opens the panel. Going from 0 to 3 moved references shows it; if the user then
    // closes it, further operations that leave 3 keep it closed.
    if (moved > movedSeen_ && !isVisible())
        show();
    // Stored when the count falls as well, so that after an undo from 3 to 0 the next rise opens
    // the panel again.
    movedSeen_ = moved;
    // A hidden panel costs nothing; it checks when it is shown again.
    stale_ = true;
    // After the show() above the panel can already be visible, and then the check runs within this
    // same call.
    if (isVisible())
        Recheck();
}

void CCheckPanel::Recheck()
{
    stale_ = false;
    EditorSession& s = view_.Session();
    // No columns means no workbook has been imported, so old findings and sheet names are emptied
    // and the summary shows a hint.
    if (s.items.All().ColumnCount() == 0) {
        model_->Show({}, {}, {});
        summary_->setText(
            QCoreApplication::translate("check_panel", "엑셀 파일을 열면 검사합니다."));
        return;
    }
    // The input points at the session's own tables instead of copying them.
    CheckInput input;
    input.items = &s.items.All();
    // A null pointer marks an image table that has not been read, which is different from one that
    // was read and has no rows.
    input.images = s.items.ImageTableRead() ? &s.images.imageTable : nullptr;
    input.characters = &s.characters.Characters();
    input.workDir = view_.WorkDir();
    input.imagesAtImport = &s.ImagesAtImport();
    input.formulasNotRecalculated = s.link.FormulasNotRecalculated(kItemColumnCount);
    std::vector<CheckFinding> findings = checker_.Check(input);

    const auto& names = s.commands.Listing().names;
    const std::int32_t sheet = s.link.ChosenSheet();
    // The chosen sheet counts from 1 and names from 0: sheet 3 takes names[2]. A value of 0 or one
    // beyond the list gives an empty name.
    std::u16string itemSheet =
        sheet >= 1 && sheet <= std::int32_t(names.size()) ? names[std::size_t(sheet - 1)] : u"";
    // The image sheet is the workbook's second one; with fewer than two sheets its name is empty.
    std::u16string imageSheet = names.size() >= 2 ? names[1] : u"";

    int errors = 0;
    // Each comparison adds 1 or 0, and what is not an error counts as a warning: five findings
    // with two errors leave three warnings.
    for (const CheckFinding& f : findings)
        errors += f.severity == CheckSeverity::Error;
    const int warnings = int(findings.size()) - errors;
    summary_->setText(
        findings.empty()
            ? QCoreApplication::translate("check_panel", "게임이 읽지 못할 데이터가 없습니다.")
            : QCoreApplication::translate("check_panel", "오류 %1개, 경고 %2개")
                  .arg(errors)
                  .arg(warnings));
    // Must stay after the counting and the summary, because it moves findings away.
    model_->Show(std::move(findings), std::move(itemSheet), std::move(imageSheet));
}

bool CCheckPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Without a current row the key goes on to the base class. With one, returning true keeps
        // the table from acting on it too.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list_->currentIndex().isValid()) {
            ShowFinding(list_->currentIndex().row());
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

// Works in two stages: the switch runs the operation a double-click on the row would run, then the
// code after it makes the finding's cell current in that list and scrolls to it. Returns false
// before running anything if there is no such finding or row.
bool CCheckPanel::ShowFinding(int index)
{
    if (index < 0 || index >= int(Findings().size()))
        return false;
    // A copy, not a reference: view_.Run emits Changed, which can make Recheck replace the model's
    // vector while this function still needs the finding.
    const CheckFinding finding = Findings()[std::size_t(index)];
    EditorSession& s = view_.Session();
    int listId = 0;
    switch (finding.source) {
    case CheckSource::Items:
        // Tested against the table as it is now. A negative row belongs to a finding that names no
        // particular row.
        if (finding.row < 0 || finding.row >= s.items.All().RowCount())
            return false;
        // The row must not stay hidden by a search that does not find it.
        if (CItemFinder* finder = view_.Finder();
            finder && !ItemRowMatches(s.items.All(), finding.row, finder->text()))
            finder->clear();
        listId = kItemListIds[int(ItemCategory::All)];
        // finding.row counts rows of the All table, so that tab has to be current before the row
        // is opened. The switch is skipped when it already is, and otherwise makes the same pair
        // of calls, changing before changed.
        view_.Run([&] {
            if (s.items.currentTab != int(ItemCategory::All)) {
                s.items.OnItemTabChanging();
                s.items.OnItemTabChanged(int(ItemCategory::All));
            }
            s.items.OnItemDblClk(finding.row);
        });
        break;
    case CheckSource::Characters:
        if (finding.row < 0 || finding.row >= s.characters.Characters().RowCount())
            return false;
        listId = kCharacterListId;
        view_.Run([&] { s.characters.OnCharacterDblClk(finding.row); });
        break;
    case CheckSource::Images:
        if (finding.row < 0 || finding.row >= s.images.imageTable.RowCount())
            return false;
        listId = kImageListId;
        view_.Run([&] { s.images.OnImageInfoDblClk(finding.row); });
        break;
    // These findings have no list in the form to lead to.
    case CheckSource::TextureList:
        return false;
    }
    auto* list = view_.Get<QTableView>(listId);
    // A finding for a whole row has a negative column and goes to the first one. The clamp below
    // keeps the index inside the list: column 30 in a list of 12 becomes 11, and a list without
    // columns gives 0.
    const int column = std::max(finding.column, 0);
    // The finding holds a table row, which ViewRow turns into the row's present position in the
    // list.
    const QModelIndex at =
        list->model()->index(view_.Lists().ViewRow(listId, finding.row),
                             std::min(column, std::max(list->model()->columnCount() - 1, 0)));
    // NoUpdate moves the current cell and leaves the selected rows as the operation set them.
    list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    list->scrollTo(at);
    // The lists draw their selection only while they have the focus.
    list->setFocus(Qt::OtherFocusReason);
    view_.ensureWidgetVisible(list);
    return true;
}

} // namespace velmora
