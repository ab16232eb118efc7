// The window on the screens designers have: at every size from the layout's minimum (within
// 1200 x 660 with its bars) to a large screen, every control of the form is whole, inside the
// window and clear of the others, without scrolling; the same in logical pixels at 125, 150
// and 200 % (ctest runs these cases again under QT_SCALE_FACTOR), with icons drawn for the
// screen's scale. Widths set in the lists and the preview's look come back at the next start;
// every button says what it does.
#include "app_fixture.h"

#include "app/frame_resources.h"
#include "form/db_main_view.h"
#include "form/form_bindings.h"
#include "preview/widget/char_viewer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>

namespace velmora::app::test {
namespace {

class WindowLayoutTest : public AppTest
{
protected:
    CDBMainView& Form() { return *qobject_cast<CDBMainView*>(Frame().View()); }
    void StartWithWorkbook() { Start({Workbook(), QStringLiteral("1"), std::nullopt}); }
    // The window's size for a form of `form` pixels: the menu, the toolbar and the status bar
    // around it.
    QSize WindowFor(QSize form)
    {
        // Measured where the form does not scroll: its bars would count otherwise.
        if (bars_.isEmpty()) {
            Resize({2560, 1440});
            bars_ = Frame().size() - Form().viewport()->size();
        }
        return form + bars_;
    }
    void Resize(QSize window)
    {
        Frame().resize(window);
        QApplication::processEvents();
    }

private:
    QSize bars_;
};

bool IsItemList(int id)
{
    return std::find(std::begin(kItemListIds), std::end(kItemListIds), id) !=
           std::end(kItemListIds);
}

TEST_F(WindowLayoutTest, EveryControlIsWholeInsideTheWindowAndClearOfTheOthersAtEachSize)
{
    StartWithWorkbook();
    CDBMainView& form = Form();
    const DialogTemplate& dialog = MainFormTemplate();
    const DialogUnits& units = form.Controls().units;
    const QSize minimum = WindowFor(units.MinimumSize(dialog));
    SCOPED_TRACE(QStringLiteral("scale %1").arg(Frame().devicePixelRatioF()).toStdString());
    // In logical pixels: 1366 x 768 and 1920 x 1080 at 150 % hold it with a title bar and a
    // panel.
    EXPECT_LE(minimum.width(), 1200);
    EXPECT_LE(minimum.height(), 660);

    const QSize sizes[] = {minimum, {1200, 660}, {1280, 740}, {1366, 708},
                           WindowFor(units.Size(dialog)), {1920, 1020}, {2560, 1380}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        Resize(size);
        ASSERT_EQ(Frame().size(), size);
        EXPECT_FALSE(form.horizontalScrollBar()->isVisible());
        EXPECT_FALSE(form.verticalScrollBar()->isVisible());
        const QRect canvas = form.widget()->rect();
        EXPECT_EQ(canvas.size(), form.viewport()->size());

        struct Placed
        {
            QString name;
            int id;
            QRect rect;
        };
        std::vector<Placed> placed;
        for (std::size_t i = 0; i < form.Controls().inOrder.size(); ++i) {
            QWidget* widget = form.Controls().inOrder[i];
            const DialogControl& control = dialog.controls[i];
            if (!widget->isVisible())
                continue;
            placed.push_back({widget->objectName() + QString::number(int(i)), control.id,
                              widget->geometry()});
            EXPECT_TRUE(canvas.contains(widget->geometry())) << placed.back().name.toStdString();
            // Fields, buttons and labels keep the template's size; lists show rows.
            const QSize own = units.Rect(control).size();
            if (control.kind == ControlKind::ListView) {
                auto* list = qobject_cast<QTableView*>(widget);
                EXPECT_GE(list->viewport()->height(), 2 * list->verticalHeader()->defaultSectionSize())
                    << control.id;
                EXPECT_GE(widget->width(), own.width() * 6 / 10) << control.id;
            } else if (control.kind != ControlKind::TabControl) {
                EXPECT_EQ(widget->size(), own) << placed.back().name.toStdString();
            }
        }
        QToolBar* bar = form.PreviewBar();
        placed.push_back({QStringLiteral("previewBar"), 0, bar->geometry()});
        EXPECT_TRUE(canvas.contains(bar->geometry()));
        for (std::size_t a = 0; a < placed.size(); ++a)
            for (std::size_t b = a + 1; b < placed.size(); ++b) {
                // The item lists lie inside their tab control.
                const bool tabAndList = (placed[a].id == kTabControlId && IsItemList(placed[b].id)) ||
                                        (placed[b].id == kTabControlId && IsItemList(placed[a].id));
                if (!tabAndList) {
                    EXPECT_FALSE(placed[a].rect.intersects(placed[b].rect))
                        << placed[a].name.toStdString() << " / " << placed[b].name.toStdString();
                }
            }
        // The lists take the room the screen gives.
        if (size.height() > WindowFor(units.Size(dialog)).height()) {
            EXPECT_GT(form.Get<QTableView>(1003)->height(), units.Y(126));
        }
    }
    // Below the minimum only, the form scrolls.
    Resize(minimum - QSize(100, 100));
    EXPECT_TRUE(form.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(form.verticalScrollBar()->isVisible());
    // Back at the template's size every control is where the template puts it.
    Resize(WindowFor(units.Size(dialog)));
    for (std::size_t i = 0; i < form.Controls().inOrder.size(); ++i)
        EXPECT_EQ(form.Controls().inOrder[i]->geometry(), units.Rect(dialog.controls[i])) << i;
}

TEST_F(WindowLayoutTest, NamesAreWholeInTheListsAndTheSummaryAsTheWindowStarts)
{
    StartWithWorkbook();
    auto whole = [](QTableView* list, int column) {
        const int margin =
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QString text = list->model()->index(row, column).data().toString();
            if (list->columnWidth(column) < list->fontMetrics().horizontalAdvance(text) + margin)
                return text;
        }
        return QString();
    };
    for (const int column : {1, 2, 3}) // NameK, NameE, Part
        EXPECT_EQ(whole(Form().Get<QTableView>(1003), column), QString()) << column;
    EXPECT_EQ(whole(Form().Get<QTableView>(kStatListId), 0), QString());
    EXPECT_EQ(whole(Form().Get<QTableView>(kImageListId), 1), QString());
}

TEST_F(WindowLayoutTest, IconsAreDrawnForTheScreensScale)
{
    StartWithWorkbook();
    const qreal dpr = Frame().devicePixelRatioF();
    QList<QAction*> actions = Frame().StandardToolbar()->actions();
    actions.append(Form().PreviewBar()->actions());
    int drawn = 0;
    for (QAction* action : actions) {
        if (action->icon().isNull())
            continue;
        ++drawn;
        const QPixmap pixmap = action->icon().pixmap(QSize(16, 16), dpr);
        // As many device pixels as the screen gives the icon: not a 16-pixel picture stretched.
        EXPECT_EQ(pixmap.width(), qRound(16 * dpr)) << action->text().toStdString();
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16)) << action->text().toStdString();
    }
    EXPECT_GE(drawn, 5);
}

TEST_F(WindowLayoutTest, EveryButtonSaysWhatItDoesAndItsKey)
{
    StartWithWorkbook();
    int buttons = 0;
    for (QAbstractButton* button : Frame().findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || qobject_cast<QTabBar*>(button->parentWidget()))
            continue;
        ++buttons;
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString() << " "
                                                  << button->text().toStdString();
    }
    EXPECT_GE(buttons, 11 + 5);
    // A command with keys names them.
    EXPECT_TRUE(Frame().Action(cmd::kExcelOpen)->toolTip().contains(QStringLiteral("Ctrl+O")))
        << Frame().Action(cmd::kExcelOpen)->toolTip().toStdString();
    EXPECT_TRUE(Form().Get<QPushButton>(kDeleteItemId)->toolTip().contains(QStringLiteral("Delete")));
}

TEST_F(WindowLayoutTest, WidthsAndThePreviewsLookComeBackAtTheNextStart)
{
    StartWithWorkbook();
    QTableView* all = Form().Get<QTableView>(1003);
    QHeaderView* header = all->horizontalHeader();
    const int nameE = 2;
    const int fitted = all->columnWidth(nameE);
    const int nameK = all->columnWidth(1);
    const QPoint edge(header->sectionViewportPosition(nameE) + header->sectionSize(nameE) - 1,
                      header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge + QPoint(30, 0));
    QTest::mouseMove(header->viewport(), edge + QPoint(60, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(60, 0));
    ASSERT_EQ(all->columnWidth(nameE), fitted + 60);
    CCharViewer* preview = Frame().Preview();
    preview->ScaleAction(4)->trigger();
    preview->chooseColour = [](const QColor&) { return std::optional<QColor>(QColor(10, 20, 30)); };
    preview->ColourAction()->trigger();

    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    EXPECT_EQ(Form().Get<QTableView>(1003)->columnWidth(nameE), fitted + 60);
    EXPECT_EQ(Form().Get<QTableView>(1009)->columnWidth(nameE), fitted + 60);
    // The other columns are fitted again.
    EXPECT_EQ(Form().Get<QTableView>(1003)->columnWidth(1), nameK);
    EXPECT_EQ(Frame().Preview()->Scale(), 4);
    EXPECT_EQ(Frame().Preview()->Background(), QColor(10, 20, 30));
}

} // namespace
} // namespace velmora::app::test
