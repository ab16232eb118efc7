// Edit menu "실행 취소" and "다시 실행": each enabled only when it has something to do, its text
// saying what it would take back or make again ("실행 취소: 적용 1001(&U)\tCtrl+Z"), the plain
// text of menu 128 when there is nothing.
#pragma once

#include "items/item_table.h"

#include <QString>

#include <optional>

class QAction;

namespace velmora {
class ItemEditor;
}

namespace velmora::app {

QString UndoCommandText(const std::optional<ItemHistoryStep>& step);
QString RedoCommandText(const std::optional<ItemHistoryStep>& step);

// Shows the item editor's history on the two actions.
void ShowItemHistory(const ItemEditor& items, QAction& undo, QAction& redo);

} // namespace velmora::app
