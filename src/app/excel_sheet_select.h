// The sheet selection dialog (template 311) over the core's SheetListing: the workbook's sheet
// names in sheet order, none chosen; OK is enabled once a sheet is chosen.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

namespace velmora {
class SheetListing;
}

namespace velmora::app {

class CExcelSheetSelect : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kTemplateId = 311;
    static constexpr int kSheetListId = 1002;

    explicit CExcelSheetSelect(QWidget* parent = nullptr);

    // The list rebuilt from an empty one with the listing's names; no entry chosen.
    void Fill(const SheetListing& listing);
    // The list's current position, or -1 when nothing was chosen.
    int Selection() const;

    QComboBox* SheetList() const { return sheetList_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* sheetList_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace velmora::app
