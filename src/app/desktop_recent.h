// The desktop's list of recently used documents (the freedesktop.org desktop bookmark file,
// recently-used.xbel), which file choosers and the desktop's "recent" views show.
#pragma once

#include <string>

namespace velmora::app {

// document (an absolute path) noted in the bookmark file xbel as opened by Velmora now, with
// its MIME type; the other programs' entries stay as they are. False with the reason, and the
// file left as it was, when it exists but is no bookmark file or cannot be written.
bool AddDesktopRecentDocument(const std::string& xbel, const std::string& document,
                              const std::string& mimeType, std::string& error);

} // namespace velmora::app
