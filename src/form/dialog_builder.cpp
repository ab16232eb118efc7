/*
 * Turns a dialog template, measured in font-dependent dialog units, into live Qt widgets, and
 * moves them again when the window changes size. BuildDialog picks the font, derives the pixel
 * scale from it, makes a widget for each control, and gives it geometry, focus, names and tab
 * order. The result keeps the widgets in template order beside the units, and Place relies on that
 * order to pair widget i with control i. DialogUnits does the arithmetic for both steps, so a
 * control lands on the same pixels at build time and when placed at the template's size.
 */
#include "form/dialog_builder.h"

#include "form/qt_text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QStyleOptionTabWidgetFrame>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QToolTip>

namespace velmora {

namespace {

// The platform's MulDiv: rounded to nearest, halves away from zero.
int MulDiv(int value, int numerator, int denominator)
{
    // The product is taken in 64 bits so that two large ints cannot overflow before the division.
    // The half is added away from zero and assumes a positive denominator: -3 * 50 / 100 gives
    // (-150 - 50) / 100 = -2.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

// Tallest a closed drop-down list may be, in vertical dialog units; see DialogUnits::Rect.
constexpr int kComboClosedUnits = 12;

bool Has(const DialogControl& control, std::uint32_t flag)
{
    return (control.style & flag) != 0;
}

// A column name wider than its column ends in "…". The header would clip it from the start
// otherwise ("oveType" for "MoveType"), being aligned to the right as the numbers are.
class ElidingHeader : public QHeaderView
{
public:
    using QHeaderView::QHeaderView;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        // The base class has to run first: it fills in the caption and the font metrics that the
        // eliding below works with.
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
        const int room = sectionSize(logicalIndex) - 2 * margin;
        option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, room);
    }
};

// A cell whose text its column cuts short shows the whole text when the pointer rests on it.
class WholeTextTipDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Handles tooltip requests over a valid cell itself and leaves other help events to the base
    // class. Returning true marks the request as handled even when the text fits and no tip
    // appears.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // Work on a copy, because initStyleOption writes the cell's displayed text and font into
        // it, and the text measured must be the text painted.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QStyle* style = view->style();
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        // Item text is drawn inside this margin on both sides, so it is taken off twice. Without
        // it, text cut by only a few pixels would get no tip.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, view) + 1;
        if (opt.fontMetrics.horizontalAdvance(opt.text) > room.width() - 2 * margin)
            QToolTip::showText(event->globalPos(), opt.text, view->viewport(), opt.rect);
        else
            QToolTip::hideText();
        return true;
    }
};

// Builds the read-only, row-selecting table that stands for a list view. The caller must have set
// the parent's font already, since the row height is computed from it here.
QWidget* MakeListView(const DialogControl& control, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setHorizontalHeader(new ElidingHeader(Qt::Horizontal, view));
    // A view does not own its delegate; passing the view as parent ties the delegate's lifetime to
    // it.
    view->setItemDelegate(new WholeTextTipDelegate(view));
    view->verticalHeader()->hide();
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSectionsMovable(false);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(Has(control, style::kSingleSel) ? QAbstractItemView::SingleSelection
                                                           : QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFrameShape(Has(control, style::kBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
    // Font height plus 4 pixels: a 16-pixel font gives 20-pixel rows. The minimum gets the same
    // value so that it cannot ask for taller rows than the default.
    const int rowHeight = QFontMetrics(parent->font()).height() + 4;
    view->verticalHeader()->setMinimumSectionSize(rowHeight);
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
    if (!Has(control, style::kShowSelAlways)) {
        // The selection is drawn only while the list has the focus.
        QPalette palette = view->palette();
        palette.setColor(QPalette::Inactive, QPalette::Highlight,
                         palette.color(QPalette::Inactive, QPalette::Base));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Inactive, QPalette::Text));
        view->setPalette(palette);
    }
    return view;
}

// Makes the bare widget for one control and never returns null, because Place pairs widgets with
// controls by index and a gap would shift the rest. Geometry, focus and names are left to
// BuildDialog.
QWidget* MakeControl(const DialogControl& control, const char* context, QWidget* parent,
                     const CustomControlFactory& custom)
{
    switch (control.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(UiText(context, control.text), parent);
        label->setTextFormat(Qt::PlainText);
        Qt::Alignment horizontal = Qt::AlignLeft;
        // Right alignment wins if both flags are set; with neither, the text stays left.
        if (Has(control, style::kRight))
            horizontal = Qt::AlignRight;
        else if (Has(control, style::kCenter))
            horizontal = Qt::AlignHCenter;
        label->setAlignment(horizontal | Qt::AlignTop);
        return label;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(parent);
        // Only the icon's name is stored here; no picture is loaded.
        label->setProperty("iconName", ToQString(control.text));
        return label;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(Has(control, style::kBorder));
        return edit;
    }
    case ControlKind::ComboBox: {
        auto* combo = new DialogComboBox(parent);
        combo->setEditable(false);
        // Records the sort flag as a property for whoever fills the list; nothing is sorted here.
        combo->setProperty("sorted", Has(control, style::kSort));
        return combo;
    }
    case ControlKind::ListView:
        return MakeListView(control, parent);
    case ControlKind::TabControl:
        return new DialogTabControl(parent);
    case ControlKind::PushButton: {
        auto* button = new QPushButton(UiText(context, control.text), parent);
        button->setAutoDefault(true);
        button->setDefault(Has(control, style::kDefaultButton));
        return button;
    }
    // The factory may be empty or may decline by returning null; a plain QWidget then holds the
    // control's place.
    case ControlKind::Custom:
        if (custom)
            if (QWidget* made = custom(control, parent))
                return made;
        return new QWidget(parent);
    }
    return new QWidget(parent);
}

// Tab stops take focus by Tab and by click, other controls by click only. Statics, icons and
// custom controls get none, whatever their flags say.
Qt::FocusPolicy FocusOf(const DialogControl& control)
{
    if (Has(control, style::kNoFocus) || control.kind == ControlKind::Static ||
        control.kind == ControlKind::Icon || control.kind == ControlKind::Custom)
        return Qt::NoFocus;
    return Has(control, style::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
}

} // namespace

QFont DialogFont(const DialogTemplate& dialog)
{
    QFont font;
    // These two names are Windows aliases rather than real font families, so the platform's
    // general font stands in for them. The point size comes from the template in either case.
    const bool shellFont =
        dialog.fontName == u"MS Shell Dlg" || dialog.fontName == u"MS Shell Dlg 2";
    if (shellFont)
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    else
        font.setFamily(ToQString(dialog.fontName));
    font.setPointSize(dialog.fontPoints);
    // Korean captions and cells where the UI font has no Hangul.
    font.setFamilies(
        {font.family(), QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic")});
    return font;
}

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Average width of the 52 letters, rounded to nearest: a width of 390 gives 390 / 26 = 15,
    // then (15 + 1) / 2 = 8.
    baseX_ = (width / 26 + 1) / 2;
    baseY_ = metrics.height();
}

int DialogUnits::X(int units) const
{
    // A horizontal unit is a quarter of the average letter width: with baseX_ 7, 50 units are 350
    // / 4 = 87.5, so 88 pixels.
    return MulDiv(units, baseX_, 4);
}

int DialogUnits::Y(int units) const
{
    // A vertical unit is an eighth of the font height: with baseY_ 16, 14 units are 28 pixels.
    return MulDiv(units, baseY_, 8);
}

QRect DialogUnits::Rect(const DialogControl& control) const
{
    // A drop-down list's template height covers its opened list as well. Only the closed field is
    // placed, so 60 units become 12, while a height already below 12 is kept.
    const int height = control.kind == ControlKind::ComboBox
                           ? std::min(control.height, kComboClosedUnits)
                           : control.height;
    return {X(control.x), Y(control.y), X(control.width), Y(height)};
}

QSize DialogUnits::Size(const DialogTemplate& dialog) const
{
    return {X(dialog.width), Y(dialog.height)};
}

// Template rectangle adjusted by extra, the pixels by which the dialog exceeds (or, if negative,
// falls short of) its template size. The layout's values are percentages of that difference;
// without a layout the rectangle stays as it is.
QRect DialogUnits::Rect(const DialogControl& control, const ControlLayout* layout,
                        QSize extra) const
{
    QRect rect = Rect(control);
    if (!layout)
        return rect;
    const int dx = extra.width(), dy = extra.height();
    const bool shrinking = dy < 0;
    // A negative shrink value means none is given, and the ordinary share applies. With moveY 100
    // and shrinkMoveY 50, 40 extra pixels move the control down 40, but 40 missing ones move it up
    // only 20.
    const int moveY = shrinking && layout->shrinkMoveY >= 0 ? layout->shrinkMoveY : layout->moveY;
    const int sizeY = shrinking && layout->shrinkSizeY >= 0 ? layout->shrinkSizeY : layout->sizeY;
    rect.translate(MulDiv(dx, layout->moveX, 100), MulDiv(dy, moveY, 100));
    // Labels move with their control but keep their size.
    if (control.id == kStaticId && control.kind == ControlKind::Static)
        return rect;
    // Changing the width keeps the left edge, so the move above stands. The clamp stops a strong
    // shrink from producing a negative size.
    rect.setWidth(std::max(0, rect.width() + MulDiv(dx, layout->sizeX, 100)));
    rect.setHeight(std::max(0, rect.height() + MulDiv(dy, sizeY, 100)));
    return rect;
}

QSize DialogUnits::MinimumSize(const DialogTemplate& dialog) const
{
    if (dialog.layout.empty())
        return Size(dialog);
    // Bounded by the template size, so a minimum larger than the template cannot force the dialog
    // to open bigger than designed.
    return QSize(X(dialog.minWidth), Y(dialog.minHeight)).boundedTo(Size(dialog));
}

void DialogWidgets::Place(QSize size) const
{
    const QSize full = units.Size(*dialog);
    // A size below the minimum is treated as the minimum; the controls stop shrinking there.
    QSize extra = size.expandedTo(units.MinimumSize(*dialog)) - full;
    // Smaller than the template, the dialog first gives up the empty band right of and below
    // its controls; only then do they move and shrink.
    QRect used;
    for (const DialogControl& control : dialog->controls)
        used |= units.Rect(control);
    // QRect::right() is the last pixel inside, hence the -1. With a full width of 600 and controls
    // ending at pixel 579, the slack is 20: a width of 590 moves nothing, and 570 leaves a
    // shortfall of 10 to share out.
    const int slackWidth = std::max(0, full.width() - used.right() - 1);
    const int slackHeight = std::max(0, full.height() - used.bottom() - 1);
    if (extra.width() < 0)
        extra.setWidth(std::min(0, extra.width() + slackWidth));
    if (extra.height() < 0)
        extra.setHeight(std::min(0, extra.height() + slackHeight));
    for (std::size_t i = 0; i < inOrder.size() && i < dialog->controls.size(); ++i) {
        const QRect rect = units.Rect(dialog->controls[i], dialog->LayoutAt(i), extra);
        if (inOrder[i]->geometry() != rect)
            inOrder[i]->setGeometry(rect);
    }
}

void DialogComboBox::showPopup()
{
    QAbstractItemView* list = view();
    int longest = 0;
    // Measured at each opening, so entries added or changed since the last one count.
    for (int i = 0; i < count(); ++i)
        longest = std::max(longest, list->fontMetrics().horizontalAdvance(itemText(i)));
    // The entry's margins, the frame and, when the list scrolls, its bar.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, this) +
                             style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this)) +
                        8;
    const int bar = count() > maxVisibleItems()
                        ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, &option, this)
                        : 0;
    // Must be set before the base class opens the popup, so that the popup is sized with it.
    list->setMinimumWidth(longest + margins + bar);
    QComboBox::showPopup();
}

DialogTabControl::DialogTabControl(QWidget* parent) : QWidget(parent), tabBar_(new QTabBar(this))
{
    // The bar draws no base line of its own because paintEvent draws the frame below it.
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(false);
    tabBar_->setFocusPolicy(Qt::NoFocus);
}

void DialogTabControl::resizeEvent(QResizeEvent*)
{
    tabBar_->setGeometry(0, 0, width(), tabBar_->sizeHint().height());
}

void DialogTabControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    const int top = tabBar_->sizeHint().height();
    // The frame starts one pixel above the bar's lower edge so that tabs and frame join: with a
    // height of 200 and a bar of 24 it runs from 23 for 177 pixels, down to the widget's bottom.
    option.rect = QRect(0, top - 1, width(), height() - top + 1);
    option.shape = QTabBar::RoundedNorth;
    option.tabBarSize = tabBar_->sizeHint();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

QByteArray DialogContext(const DialogTemplate& dialog)
{
    // Dialog 310 gives "Dialog310", the context under which BuildDialog looks up the dialog's
    // texts.
    return "Dialog" + QByteArray::number(dialog.id);
}

DialogWidgets BuildDialog(const DialogTemplate& dialog, QWidget* parent,
                          const CustomControlFactory& custom)
{
    const QFont font = DialogFont(dialog);
    // Set before any control is made: children inherit this font, and MakeListView reads it for
    // its row height.
    parent->setFont(font);
    DialogWidgets built{DialogUnits(font), dialog};
    const QByteArray context = DialogContext(dialog);
    // A template without layout rules cannot be rearranged, so its window is fixed; otherwise it
    // opens at the template size and may shrink to the minimum.
    if (dialog.layout.empty()) {
        parent->setFixedSize(built.units.Size(dialog));
    } else {
        parent->setMinimumSize(built.units.MinimumSize(dialog));
        parent->resize(built.units.Size(dialog));
    }
    if (dialog.style & style::kCaption)
        parent->setWindowTitle(UiText(context.constData(), dialog.caption));

    // The unnumbered label directly before the current control, if there is one; it names that
    // control.
    QLabel* pendingLabel = nullptr;
    QWidget* lastTabStop = nullptr;
    for (const DialogControl& control : dialog.controls) {
        QWidget* widget = MakeControl(control, context.constData(), parent, custom);
        widget->setGeometry(built.units.Rect(control));
        widget->setFocusPolicy(FocusOf(control));
        widget->setEnabled(!Has(control, style::kDisabled));
        // Set explicitly either way: a child added to a parent that is already visible stays
        // hidden until shown.
        widget->setVisible(!Has(control, style::kHidden));
        // Controls with the shared static id cannot be told apart by id, so they are reachable
        // only through inOrder. If another id occurs twice, the later widget takes the entry.
        if (control.id != kStaticId) {
            widget->setObjectName(QStringLiteral("ctl%1").arg(control.id));
            built.controls[control.id] = widget;
        }
        built.inOrder.push_back(widget);

        QString name = ToQString(control.accessibleName);
        // The template's accessible name comes first, then the control's own text, then the label
        // before it. An edit field's text is skipped because it would be content, not a caption.
        if (name.isEmpty() && control.kind != ControlKind::Edit)
            name = UiText(context.constData(), control.text);
        if (name.isEmpty() && pendingLabel)
            name = pendingLabel->text();
        if (pendingLabel && control.kind != ControlKind::Static) {
            if (control.id != kStaticId && pendingLabel->objectName().isEmpty())
                pendingLabel->setObjectName(QStringLiteral("lbl%1").arg(control.id));
            // A buddy receives the focus from the label's shortcut, so only a control that can
            // take focus is linked.
            if (widget->focusPolicy() != Qt::NoFocus)
                pendingLabel->setBuddy(widget);
        }
        widget->setAccessibleName(name);
        // Screen readers on Linux name a drop-down list by its current entry; its role stays
        // findable in the description.
        if (control.kind == ControlKind::ComboBox)
            widget->setAccessibleDescription(name);
        // Any control uses up the label, so it names only its immediate successor. Of two labels
        // in a row the second counts, and a static with its own id ends the pairing.
        if (control.kind == ControlKind::Static)
            pendingLabel = control.id == kStaticId ? static_cast<QLabel*>(widget) : nullptr;
        else
            pendingLabel = nullptr;

        // Links each tab stop to the one before it, which makes Tab follow the template's order
        // rather than depend on how the widgets were created.
        if (Has(control, style::kTabStop) && widget->focusPolicy() != Qt::NoFocus) {
            if (lastTabStop)
                QWidget::setTabOrder(lastTabStop, widget);
            lastTabStop = widget;
        }
    }
    return built;
}

} // namespace velmora
