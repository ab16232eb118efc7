/*
 * Turns the session's next undo and redo steps into the texts and enabled states of two actions.
 * ShowHistory asks the session for both steps, HistoryText puts each into its command's format,
 * and Show sets the outcome on the action. No history is remembered here, so ShowHistory has to
 * run again after a change.
 */
#include "app/edit_commands.h"

#include "app/main_frame.h"
#include "preview/widget/message_box_sink.h"
#include "session/editor_session.h"

#include <QAction>
#include <QCoreApplication>

namespace velmora::app {

namespace {

// "실행 취소(&U)\tCtrl+Z" with ": 적용 1001" at %1, before the mnemonic.
QString HistoryText(const QString& format, const MessageText& step)
{
    if (step.empty())
        return format.arg(QString());
    QString what = TranslatedText(step);
    // An ampersand in a No or a name is shown, not taken for a mnemonic.
    what.replace(u'&', QStringLiteral("&&"));
    // The ampersands are doubled before arg, so the format's own (&U) stays a mnemonic: a step
    // "A&B" gives "실행 취소: A&&B(&U)".
    return format.arg(QStringLiteral(": ") + what);
}

void Show(QAction& action, const QString& text, bool enabled)
{
    // An unchanged text spares the tip its rebuilding; the enabled state is set either way.
    if (action.text() != text) {
        action.setText(text);
        action.setIconText(PlainCommandText(text));
        ShowCommandTip(action);
    }
    action.setEnabled(enabled);
}

} // namespace

QString UndoCommandText(const MessageText& step)
{
    return HistoryText(QCoreApplication::translate("edit_commands", "실행 취소%1(&U)\tCtrl+Z"),
                       step);
}

QString RedoCommandText(const MessageText& step)
{
    return HistoryText(QCoreApplication::translate("edit_commands", "다시 실행%1(&R)\tCtrl+Y"),
                       step);
}

void ShowHistory(const EditorSession& session, QAction& undo, QAction& redo)
{
    Show(undo, UndoCommandText(session.NextUndo()), session.CanUndo());
    Show(redo, RedoCommandText(session.NextRedo()), session.CanRedo());
}

} // namespace velmora::app
