/*
 * Shows an animated preview in a widget, with actions for pause, single step, scale and
 * background. The timer's ticks go to Draw, which passes them to preview_; a frame handed to
 * Present is only noted, and paintEvent later lays it, enlarged by a whole factor, over the
 * background. The context menu and the toolbar share one set of actions. The setters store the new
 * state and then call ShowState, which brings the actions in line with it, while LookChanged
 * announces a new scale or background.
 */
#include "preview/widget/char_viewer.h"

#include "preview/widget/drawn_icon.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// MakeActions builds one action for each of these, and SetScale turns a value not listed here into
// kFit.
constexpr int kScales[] = {CCharViewer::kFit, 1, 2, 4};
// The checkerboard's squares, in logical pixels, and their two greys.
constexpr int kCheckSize = 8;
const QColor kCheckLight(224, 224, 224);
const QColor kCheckDark(176, 176, 176);

void DrawPause(QPainter& p)
{
    p.fillRect(QRectF(4, 3, 3, 10), QColor(50, 50, 50));
    p.fillRect(QRectF(9, 3, 3, 10), QColor(50, 50, 50));
}

void DrawPlay(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 120, 40));
    p.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(13, 8), QPointF(4, 13.5)}));
}

void DrawStep(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 50, 50));
    p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(10, 8), QPointF(3, 13)}));
    p.drawRect(QRectF(11, 3, 2, 10));
}

void DrawCheckerboard(QPainter& p)
{
    p.fillRect(QRectF(2, 2, 12, 12), kCheckLight);
    // Squares with an odd x + y are dark, such as (1, 0) at 6, 2; the light fill shows through as
    // the others.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            if ((x + y) % 2)
                p.fillRect(QRectF(2 + x * 4, 2 + y * 4, 4, 4), kCheckDark);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, 12, 12));
}

} // namespace

CCharViewer::CCharViewer(QWidget* parent, std::ostream& console)
    : QWidget(parent), preview_(forward_, console)
{
    setObjectName(kWindowClassName);
    setWindowTitle(QStringLiteral("CharView"));
    setCursor(Qt::ArrowCursor);
    // Only Draw paints the control; between presents Qt repaints the last frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The frame goes over the control's own background.
    preview_.SetTransparentBack(true);
    // Only the interval is set here; ticks begin with StartFrameTimer.
    frameTimer_.setInterval(kFrameIntervalMs);
    connect(&frameTimer_, &QTimer::timeout, this, &CCharViewer::Draw);
    setToolTip(QCoreApplication::translate("char_viewer",
                                           "오른쪽 클릭: 멈춤, 한 프레임 앞으로, 배율, 배경"));
    MakeActions();
}

CCharViewer::~CCharViewer()
{
    frameTimer_.stop();
    // With no presented buffer, Shown returns an empty placement.
    presented_ = nullptr;
}

// Makes each action once, owned by the viewer directly or through a group. MakeMenu and
// MakeToolBar only list them, so a mark or text changed on an action shows in both.
void CCharViewer::MakeActions()
{
    pause_ = new QAction(DrawnIcon(DrawPause),
                         QCoreApplication::translate("char_viewer", "일시 정지"), this);
    pause_->setObjectName(QStringLiteral("previewPause"));
    pause_->setCheckable(true);
    pause_->setToolTip(
        QCoreApplication::translate("char_viewer", "미리 보기의 재생을 멈추거나 다시 시작합니다"));
    // Unlike triggered, toggled also fires when ShowState sets the mark from code.
    connect(pause_, &QAction::toggled, this, [this](bool on) { SetPaused(on); });
    step_ = new QAction(DrawnIcon(DrawStep),
                        QCoreApplication::translate("char_viewer", "한 프레임 앞으로"), this);
    step_->setObjectName(QStringLiteral("previewStep"));
    step_->setToolTip(
        QCoreApplication::translate("char_viewer", "재생을 멈추고 다음 프레임을 보여 줍니다"));
    connect(step_, &QAction::triggered, this, &CCharViewer::StepFrame);

    // An action group is exclusive by default: checking one action unchecks the others, so
    // ShowState needs only to check the current one.
    scales_ = new QActionGroup(this);
    for (const int scale : kScales) {
        auto* action =
            new QAction(scale == kFit ? QCoreApplication::translate("char_viewer", "창에 맞춤")
                                      : QStringLiteral("%1×").arg(scale),
                        scales_);
        action->setObjectName(QStringLiteral("previewScale%1").arg(scale));
        action->setCheckable(true);
        action->setData(scale);
        action->setToolTip(
            scale == kFit ? QCoreApplication::translate(
                                "char_viewer", "미리 보기에 들어가는 가장 큰 정수 배로 보여 줍니다")
                          : QCoreApplication::translate(
                                "char_viewer", "이미지의 한 픽셀을 화면의 %1픽셀로 보여 줍니다")
                                .arg(scale));
        // triggered does not fire on setChecked, so ShowState can move the mark without calling
        // SetScale again.
        connect(action, &QAction::triggered, this, [this, scale] { SetScale(scale); });
    }
    backgrounds_ = new QActionGroup(this);
    checkerboard_ =
        new QAction(DrawnIcon(DrawCheckerboard),
                    QCoreApplication::translate("char_viewer", "체크무늬 배경"), backgrounds_);
    checkerboard_->setObjectName(QStringLiteral("previewCheckerboard"));
    checkerboard_->setCheckable(true);
    checkerboard_->setToolTip(QCoreApplication::translate(
        "char_viewer", "투명한 곳과 컬러 키를 체크무늬 위에 보여 줍니다"));
    connect(checkerboard_, &QAction::triggered, this, [this] { SetBackground(std::nullopt); });
    colour_ =
        new QAction(QCoreApplication::translate("char_viewer", "배경색 고르기..."), backgrounds_);
    colour_->setObjectName(QStringLiteral("previewColour"));
    colour_->setCheckable(true);
    colour_->setToolTip(
        QCoreApplication::translate("char_viewer", "미리 보기의 배경으로 한 가지 색을 고릅니다"));
    connect(colour_, &QAction::triggered, this, [this] {
        // The choice starts from black while the checkerboard is shown, since background_ is then
        // empty.
        const QColor current = background_.value_or(Qt::black);
        // chooseColour, when set, takes the place of the dialog; from either one, no value means
        // that nothing was chosen.
        const std::optional<QColor> chosen =
            chooseColour ? chooseColour(current) : [&]() -> std::optional<QColor> {
            const QColor picked = QColorDialog::getColor(
                current, this, QCoreApplication::translate("char_viewer", "배경색 고르기"));
            return picked.isValid() ? std::optional(picked) : std::nullopt;
        }();
        if (chosen)
            SetBackground(chosen);
        // Cancelled: the background stays, and so does its mark in the menu.
        ShowState();
    });
    ShowState();
}

// Copies the current state to the actions. Pause is read from preview_, not from the button, so
// the button follows even when the pause came from StepFrame.
void CCharViewer::ShowState()
{
    if (QAction* scale = ScaleAction(scale_))
        scale->setChecked(true);
    (background_ ? colour_ : checkerboard_)->setChecked(true);
    const bool paused = preview_.Paused();
    // setChecked calls SetPaused again through toggled. That inner call finds the mark already
    // equal and goes no deeper, so the recursion ends after one round.
    if (pause_->isChecked() != paused)
        pause_->setChecked(paused);
    pause_->setIcon(DrawnIcon(paused ? DrawPlay : DrawPause));
    pause_->setText(paused ? QCoreApplication::translate("char_viewer", "재생")
                           : QCoreApplication::translate("char_viewer", "일시 정지"));
}

// Finds the action by the scale stored as its data; null for a scale not in kScales.
QAction* CCharViewer::ScaleAction(int scale) const
{
    for (QAction* action : scales_->actions())
        if (action->data().toInt() == scale)
            return action;
    return nullptr;
}

// The menu belongs to parent, but its actions stay with the viewer, so deleting a menu leaves them
// for the next one.
QMenu* CCharViewer::MakeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(pause_);
    menu->addAction(step_);
    menu->addSeparator();
    menu->addActions(scales_->actions());
    menu->addSeparator();
    menu->addActions(backgrounds_->actions());
    return menu;
}

QToolBar* CCharViewer::MakeToolBar(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("previewBar"));
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->addAction(pause_);
    bar->addAction(step_);
    auto* scale = new QToolButton(bar);
    scale->setObjectName(QStringLiteral("previewScale"));
    scale->setPopupMode(QToolButton::InstantPopup);
    scale->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* scaleMenu = new QMenu(scale);
    scaleMenu->addActions(scales_->actions());
    scale->setMenu(scaleMenu);
    scale->setToolTip(QCoreApplication::translate("char_viewer", "배율: 창에 맞춤, 1×, 2×, 4×"));
    // SetScale keeps scale_ within kScales, so chosen is there to give its text. The fitted scale
    // gets a shorter word than its menu entry.
    auto showScale = [this, scale] {
        const QAction* chosen = ScaleAction(scale_);
        scale->setText(scale_ == kFit ? QCoreApplication::translate("char_viewer", "맞춤")
                                      : chosen->text());
    };
    // LookChanged comes only with a change, so the first text has to be set by hand.
    showScale();
    // With the button as context, the connection ends when the button is deleted, and the lambda
    // cannot run on a button that is gone.
    connect(this, &CCharViewer::LookChanged, scale, showScale);
    bar->addWidget(scale);
    auto* background = new QToolButton(bar);
    background->setObjectName(QStringLiteral("previewBackground"));
    background->setPopupMode(QToolButton::InstantPopup);
    background->setIcon(DrawnIcon(DrawCheckerboard));
    auto* backgroundMenu = new QMenu(background);
    backgroundMenu->addActions(backgrounds_->actions());
    background->setMenu(backgroundMenu);
    background->setToolTip(
        QCoreApplication::translate("char_viewer", "배경: 체크무늬, 또는 고른 색"));
    bar->addWidget(background);
    // Done last, so that it also reaches the buttons the bar made for pause_ and step_; a click on
    // the bar then takes no keyboard focus.
    for (QToolButton* button : bar->findChildren<QToolButton*>())
        button->setFocusPolicy(Qt::NoFocus);
    return bar;
}

void CCharViewer::Start(const std::filesystem::path& workDir)
{
    preview_.Start(workDir, this);
}

void CCharViewer::Draw()
{
    preview_.Draw();
}

void CCharViewer::SelectImage(std::uint32_t index)
{
    preview_.SelectImage(index);
}

void CCharViewer::ReloadAnimation()
{
    preview_.ReloadAnimation();
}

void CCharViewer::StartFrameTimer()
{
    frameTimer_.start();
}

void CCharViewer::StopFrameTimer()
{
    frameTimer_.stop();
}

void CCharViewer::SetScale(int scale)
{
    if (std::find(std::begin(kScales), std::end(kScales), scale) == std::end(kScales))
        scale = kFit;
    // Setting the same scale again still refreshes the marks and repaints but sends no
    // LookChanged.
    const bool changed = scale != scale_;
    scale_ = scale;
    ShowState();
    update();
    if (changed)
        emit LookChanged();
}

void CCharViewer::SetBackground(std::optional<QColor> colour)
{
    // An invalid colour means the same as none: the checkerboard.
    if (colour && !colour->isValid())
        colour.reset();
    // The widget promises Qt to paint all its pixels, so the background must be opaque; a
    // translucent one would let old pixels through. Alpha is set before the comparison, so colours
    // differing only in alpha count as no change.
    if (colour)
        colour->setAlpha(255);
    const bool changed = colour != background_;
    background_ = colour;
    ShowState();
    update();
    if (changed)
        emit LookChanged();
}

void CCharViewer::SetPaused(bool paused)
{
    preview_.SetPaused(paused);
    ShowState();
}

void CCharViewer::StepFrame()
{
    // Paused first, which also updates the button, so that playback does not run on past the frame
    // being stepped to.
    SetPaused(true);
    preview_.StepFrame();
    // Shown at once, not at the next idle pass.
    Draw();
}

// Works in device pixels and centres the enlarged frame: 200 x 200 in a 500 x 450 box at kFit
// gives factor 2, size 400 x 400, at (50, 25).
CCharViewer::Placement CCharViewer::Place(QSize frame, QSize box, qreal dpr, int scale)
{
    // paintEvent takes the empty placement, with its factor of 0, as nothing to draw.
    if (frame.isEmpty() || box.isEmpty() || dpr <= 0)
        return {};
    // A fixed scale counts in logical pixels and is rounded down to whole device pixels: 2 at a
    // ratio of 1.5 gives 3, 1 at 1.25 gives 1. The 1e-9 keeps a product that falls a hair short of
    // a whole number from losing a step.
    int factor = 1;
    // Integer division gives 0 when the box is smaller than the frame; max raises it to 1, and the
    // frame is then cut evenly at the edges, as a 150 wide box puts a 200 wide frame at -25.
    if (scale == kFit)
        factor = std::max(1, std::min(box.width() / frame.width(), box.height() / frame.height()));
    else
        factor = std::max(1, int(std::floor(scale * dpr + 1e-9)));
    const QSize size = frame * factor;
    return {
        factor,
        QRect(QPoint((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size)};
}

CCharViewer::Placement CCharViewer::Shown()
{
    const QImage* frame = preview_.BackBuffer();
    // Only a buffer that has been presented is shown. presented_ serves just for this comparison;
    // the pixels are read through preview_.
    if (!frame || frame != presented_)
        return {};
    const qreal dpr = devicePixelRatioF();
    // Rounded down to the device pixels fully inside the widget: 301 wide at a ratio of 1.5 gives
    // 451.
    const QSize box(int(std::floor(width() * dpr)), int(std::floor(height() * dpr)));
    return Place(preview_.FrameRect().size(), box, dpr, scale_);
}

void CCharViewer::Present(const QImage& backBuffer)
{
    // Keeps the address, not a copy, so painting reads whatever the buffer holds by then. Several
    // update calls before a paint may merge into one.
    presented_ = &backBuffer;
    update();
}

void CCharViewer::PaintBackground(QPainter& painter)
{
    if (background_) {
        painter.fillRect(rect(), *background_);
        return;
    }
    painter.fillRect(rect(), kCheckLight);
    // Even rows start their dark squares at 8, odd rows at 0, and both step by 16, which leaves
    // every other square light.
    for (int y = 0; y < height(); y += kCheckSize)
        for (int x = (y / kCheckSize) % 2 ? 0 : kCheckSize; x < width(); x += 2 * kCheckSize)
            painter.fillRect(QRect(x, y, kCheckSize, kCheckSize), kCheckDark);
}

void CCharViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background comes first because it shows through the frame's transparent pixels, and it
    // is all there is when no frame has been presented.
    PaintBackground(painter);
    const Placement place = Shown();
    if (place.factor == 0)
        return;
    // Whole device pixels for each of the frame's: no smoothing, no uneven rows.
    const qreal dpr = devicePixelRatioF();
    QImage scaled = preview_.BackBuffer()
                        ->copy(preview_.FrameRect())
                        .scaled(place.device.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // With the ratio set, each pixel of the image lands on one device pixel: 400 pixels at a ratio
    // of 2 cover 200 logical ones. The position is divided by the ratio for the same reason, as
    // the painter counts in logical pixels.
    scaled.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(place.device.topLeft()) / dpr, scaled);
}

void CCharViewer::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = MakeMenu(this);
    // popup returns at once, so the menu must outlive this function; it deletes itself on closing
    // instead of piling up under the viewer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace velmora
