/*
 * Puts an editing session beside a fixed-size preview. Construction only wires and lays them out;
 * OnInitialUpdate loads both from the working folder.
 */
#include "app/placeholder_view.h"

#include "workbook/workbook_link.h"

#include <QVBoxLayout>

namespace velmora::app {

PlaceholderView::PlaceholderView(MessageSink& messages, QWidget* parent)
    : QWidget(parent), messages_(messages), session_(WorkbookLink::Instance(), messages),
      preview_(new CCharViewer(this))
{
    preview_->SetMessageSink(&messages_);
    preview_->setFixedSize(200, 200);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview_);
    layout->addStretch();
    resize(800, 560);
}

void PlaceholderView::OnInitialUpdate()
{
    session_.LoadCharacters(".");
    preview_->Start(".");
    // Bound last, so the reload callback reaches a preview that has already been started.
    session_.BindPreview(preview_, [this] { preview_->ReloadAnimation(); });
}

} // namespace velmora::app
