// Stands in for the main form until it is built: the session and the preview, nothing more.
#pragma once

#include "common/messages.h"
#include "preview/widget/char_viewer.h"
#include "session/editor_session.h"

#include <QWidget>

namespace velmora::app {

class PlaceholderView : public QWidget
{
    Q_OBJECT

public:
    explicit PlaceholderView(MessageSink& messages, QWidget* parent = nullptr);
    void OnInitialUpdate();
    void Refresh() {}
    EditorSession& Session() { return session_; }
    CCharViewer* Preview() const { return preview_; }

private:
    MessageSink& messages_;
    EditorSession session_;
    CCharViewer* preview_;
};

} // namespace velmora::app
