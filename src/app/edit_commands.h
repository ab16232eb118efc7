// Edit menu "실행 취소" and "다시 실행": each enabled only when it has something to do, its text
// saying what it would take back or make again ("실행 취소: 적용 1001(&U)\tCtrl+Z"), the plain
// text of menu 128 when there is nothing.
#pragma once

#include "common/messages.h"

#include <QString>

class QAction;

namespace velmora {
class EditorSession;
}

namespace velmora::app {

// step: what the command would do ("적용 1001"); empty: nothing.
QString UndoCommandText(const MessageText& step);
QString RedoCommandText(const MessageText& step);

// Shows the session's history on the two actions.
void ShowHistory(const EditorSession& session, QAction& undo, QAction& redo);

} // namespace velmora::app
