/*
 * Turns the next undo and redo steps of the item history into command texts and puts them on the
 * two actions. Both texts come from one format with a single gap, so the mnemonic and the shortcut
 * text stay in place whatever the step adds.
 */
#include "app/edit_commands.h"

#include "app/main_frame.h"
#include "items/item_editor.h"

#include "form/qt_text.h"

#include <QAction>
#include <QCoreApplication>

namespace velmora::app {

namespace {

// "실행 취소(&U)\tCtrl+Z" with ": 적용 1001" at %1, before the mnemonic.
QString HistoryText(const QString& format, const std::optional<ItemHistoryStep>& step)
{
    // Without a step the gap is filled with nothing, which leaves the plain command text.
    if (!step)
        return format.arg(QString());
    QString what = UiText("Messages", ItemEditCaption(step->kind));
    if (!step->no.empty())
        what += u' ' + QString::fromStdU16String(step->no);
    // An ampersand in a No is shown, not taken for a mnemonic.
    what.replace(u'&', QStringLiteral("&&"));
    // For the caption 적용 and the No A&B the gap receives ": 적용 A&&B".
    return format.arg(QStringLiteral(": ") + what);
}

void Show(QAction& action, const QString& text, bool enabled)
{
    // The text is set only when it differs, with the icon text and tooltip kept in step; the
    // enabled state is set on every call.
    if (action.text() != text) {
        action.setText(text);
        action.setIconText(PlainCommandText(text));
        action.setToolTip(PlainCommandText(text));
    }
    action.setEnabled(enabled);
}

} // namespace

QString UndoCommandText(const std::optional<ItemHistoryStep>& step)
{
    return HistoryText(QCoreApplication::translate("edit_commands", "실행 취소%1(&U)\tCtrl+Z"),
                       step);
}

QString RedoCommandText(const std::optional<ItemHistoryStep>& step)
{
    return HistoryText(QCoreApplication::translate("edit_commands", "다시 실행%1(&R)\tCtrl+Y"),
                       step);
}

void ShowItemHistory(const ItemEditor& items, QAction& undo, QAction& redo)
{
    Show(undo, UndoCommandText(items.NextUndo()), items.CanUndoItem());
    Show(redo, RedoCommandText(items.NextRedo()), items.CanRedoItem());
}

} // namespace velmora::app
