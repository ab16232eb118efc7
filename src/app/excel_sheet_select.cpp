/*
 * Asks which sheet of a workbook to import, in a dialog built from a template. Fill has to run
 * before the dialog is shown, since the constructor leaves OK disabled; choosing an entry enables
 * it, and the caller reads Selection after the dialog is accepted.
 */
#include "app/excel_sheet_select.h"

#include "form/dialog_builder.h"
#include "form/qt_text.h"
#include "resources/shell_dialogs.h"
#include "workbook/sheet_listing.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

namespace velmora::app {

CExcelSheetSelect::CExcelSheetSelect(QWidget* parent) : QDialog(parent)
{
    const DialogTemplate& dialog = SheetSelectTemplate();
    setWindowTitle(UiText(DialogContext(dialog).constData(), dialog.caption));
    const DialogWidgets built = BuildDialog(dialog, this);
    ok_ = built.Get<QPushButton>(1);
    cancel_ = built.Get<QPushButton>(2);
    sheetList_ = built.Get<QComboBox>(kSheetListId);
    ok_->setToolTip(QCoreApplication::translate("excel_sheet_select",
                                                "고른 시트의 아이템을 가져옵니다 (Enter)."));
    cancel_->setToolTip(QCoreApplication::translate(
        "excel_sheet_select", "아무 시트도 가져오지 않고 닫습니다 (Escape)."));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // OK imports a sheet: with none chosen it could only import nothing, silently.
    connect(sheetList_, &QComboBox::currentIndexChanged, this,
            [this](int index) { ok_->setEnabled(index >= 0); });
    ok_->setEnabled(false);
}

void CExcelSheetSelect::Fill(const SheetListing& listing)
{
    sheetList_->clear();
    for (const std::u16string& name : listing.names)
        sheetList_->addItem(ToQString(name));
    // addItem on an empty combo box makes the first entry current, which enables OK through the
    // signal; -1 takes that choice back.
    sheetList_->setCurrentIndex(-1);
    // With no names the index may have been -1 all along, so no signal came to disable OK.
    ok_->setEnabled(false);
}

int CExcelSheetSelect::Selection() const
{
    // Fill adds the names in order, so this is a 0-based index into listing.names.
    return sheetList_->currentIndex();
}

void CExcelSheetSelect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // OK waits for a sheet; until then the list has the focus, its arrow keys choose one.
    (ok_->isEnabled() ? static_cast<QWidget*>(ok_) : sheetList_)->setFocus(Qt::OtherFocusReason);
}

} // namespace velmora::app
