// Builds the widgets of a dialog template (src/resources/dialog_template.h) into a parent.
//
//   DialogWidgets built = BuildDialog(MainFormTemplate(), canvas);
//   auto* apply = built.Get<QPushButton>(1062);
//
// Dialog units become pixels with the template font's metrics, as the platform does: x and
// widths × average character width / 4, y and heights × character height / 8, each rounded.
// "MS Shell Dlg" is the system UI font at the template's size, with a Korean fallback
// (NanumGothic). The parent gets that font and the template's size in pixels.
//
// A template with a layout (ControlLayout) gets a minimum size instead of a fixed one; the
// caller calls Place when the dialog's size changes.
//
// Kinds: Static → QLabel, Icon → QLabel without text (the caller sets the pixmap), Edit →
// QLineEdit, ComboBox → DialogComboBox (a drop-down list, closed height min(height, 12) units; the
// list sizes itself), ListView → QTableView (report view: header, whole rows, no editing;
// several rows selectable unless kSingleSel; without kShowSelAlways the selection is not drawn
// while the list has no focus), TabControl → DialogTabControl, PushButton → QPushButton
// (Enter on a focused button clicks it, as in a dialog), Custom → what the factory makes for
// its class (a plain QWidget without one).
//
// Every control with an id is named "ctl<id>"; a label is named "lbl<id>" after the control
// it names. The accessible name is the control's accessibleName, else its own text, else the
// text of the label just before it in template order (the platform's rule); a combo box also
// carries it as its accessible description, as AT-SPI names it by its current entry. Tab-stop
// controls get the keyboard focus in template order; the others take it only by click, or never
// (statics, kNoFocus).
#pragma once

#include "resources/dialog_template.h"

#include <QComboBox>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QTabBar;

namespace velmora {

// The template's font, ready to give to the dialog's widgets.
QFont DialogFont(const DialogTemplate& dialog);

class DialogUnits
{
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}

    int X(int units) const;
    int Y(int units) const;
    // The control's place in pixels (a combo box's closed height).
    QRect Rect(const DialogControl& control) const;
    // Its place in a dialog `extra` pixels larger than the template (smaller where negative),
    // as its layout has it; without one, its template place.
    QRect Rect(const DialogControl& control, const ControlLayout* layout, QSize extra) const;
    QSize Size(const DialogTemplate& dialog) const;
    // The smallest size the layout shrinks to; the template's size without a layout.
    QSize MinimumSize(const DialogTemplate& dialog) const;

    int BaseX() const { return baseX_; }
    int BaseY() const { return baseY_; }

private:
    int baseX_;
    int baseY_;
};

// A drop-down list whose list is wide enough for its longest entry, however narrow the closed
// box is.
class DialogComboBox : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    void showPopup() override;
};

// A tab strip over a framed pane; the controls of the pages are the dialog's own, laid over
// the pane.
class DialogTabControl : public QWidget
{
    Q_OBJECT

public:
    explicit DialogTabControl(QWidget* parent = nullptr);
    QTabBar* TabBar() const { return tabBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabBar* tabBar_;
};

using CustomControlFactory = std::function<QWidget*(const DialogControl& control, QWidget* parent)>;

struct DialogWidgets
{
    DialogWidgets(const DialogUnits& units, const DialogTemplate& dialog)
        : units(units), dialog(&dialog)
    {}

    DialogUnits units;
    const DialogTemplate* dialog;
    // Controls with an id.
    std::map<int, QWidget*> controls;
    // Every widget made, in template order (labels included): the widget of controls[i].
    std::vector<QWidget*> inOrder;

    // Places every control for a dialog of `size` pixels, at least the minimum size: at the
    // template's size each control is where the template puts it.
    void Place(QSize size) const;

    QWidget* Control(int id) const
    {
        const auto found = controls.find(id);
        return found == controls.end() ? nullptr : found->second;
    }
    template <class T> T* Get(int id) const { return qobject_cast<T*>(Control(id)); }
};

// The translation context of a dialog's texts: "Dialog" and its id.
QByteArray DialogContext(const DialogTemplate& dialog);
DialogWidgets BuildDialog(const DialogTemplate& dialog, QWidget* parent,
                          const CustomControlFactory& custom = {});

} // namespace velmora
