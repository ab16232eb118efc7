#include "app/edit_commands.h"

#include "app/main_frame.h"
#include "items/item_editor.h"

#include <QAction>

namespace velmora::app {

namespace {

// "실행 취소(&U)\tCtrl+Z" with ": 적용 1001" before the mnemonic.
QString HistoryText(const QString& name, const QString& rest,
                    const std::optional<ItemHistoryStep>& step)
{
    if (!step)
        return name + rest;
    const std::u16string_view caption = ItemEditCaption(step->kind);
    QString what = QString::fromUtf16(caption.data(), qsizetype(caption.size()));
    if (!step->no.empty())
        what += u' ' + QString::fromStdU16String(step->no);
    // An ampersand in a No is shown, not taken for a mnemonic.
    what.replace(u'&', QStringLiteral("&&"));
    return name + QStringLiteral(": ") + what + rest;
}

void Show(QAction& action, const QString& text, bool enabled)
{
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
    return HistoryText(QStringLiteral("실행 취소"), QStringLiteral("(&U)\tCtrl+Z"), step);
}

QString RedoCommandText(const std::optional<ItemHistoryStep>& step)
{
    return HistoryText(QStringLiteral("다시 실행"), QStringLiteral("(&R)\tCtrl+Y"), step);
}

void ShowItemHistory(const ItemEditor& items, QAction& undo, QAction& redo)
{
    Show(undo, UndoCommandText(items.NextUndo()), items.CanUndoItem());
    Show(redo, RedoCommandText(items.NextRedo()), items.CanRedoItem());
}

} // namespace velmora::app
