#include "app/desktop_recent.h"

#include <glib.h>

#include <memory>

namespace velmora::app {

namespace {

// The program as the desktop reopens a document with it: as its menu entry starts it.
constexpr const char* kApplicationName = "Velmora";
constexpr const char* kApplicationExec = "velmora --in-workbook-folder %f";

struct BookmarksFree
{
    void operator()(GBookmarkFile* bookmarks) const { g_bookmark_file_free(bookmarks); }
};
struct ErrorFree
{
    void operator()(GError* error) const { g_error_free(error); }
};

std::string Reason(const std::string& doing, GError* error)
{
    return doing + ": " + (error ? error->message : "unknown error");
}

} // namespace

bool AddDesktopRecentDocument(const std::string& xbel, const std::string& document,
                              const std::string& mimeType, std::string& error)
{
    std::unique_ptr<GBookmarkFile, BookmarksFree> bookmarks(g_bookmark_file_new());
    GError* raw = nullptr;
    if (!g_bookmark_file_load_from_file(bookmarks.get(), xbel.c_str(), &raw)) {
        std::unique_ptr<GError, ErrorFree> failed(raw);
        // No list yet, or an empty one: this is its first entry. Any other failure leaves the
        // user's list alone.
        if (!g_error_matches(raw, G_FILE_ERROR, G_FILE_ERROR_NOENT) &&
            !g_error_matches(raw, G_MARKUP_ERROR, G_MARKUP_ERROR_EMPTY)) {
            error = Reason("cannot read " + xbel, raw);
            return false;
        }
        bookmarks.reset(g_bookmark_file_new());
    }
    raw = nullptr;
    gchar* uri = g_filename_to_uri(document.c_str(), nullptr, &raw);
    if (!uri) {
        std::unique_ptr<GError, ErrorFree> failed(raw);
        error = Reason("cannot note " + document + " in " + xbel, raw);
        return false;
    }
    std::unique_ptr<gchar, decltype(&g_free)> held(uri, &g_free);
    if (!mimeType.empty())
        g_bookmark_file_set_mime_type(bookmarks.get(), uri, mimeType.c_str());
    // Adds the entry if it is new and counts one more use by Velmora, stamped now.
    g_bookmark_file_add_application(bookmarks.get(), uri, kApplicationName, kApplicationExec);
    // Written to a temporary file renamed over the old one, so a reader never sees half; a new
    // account may not have the data folder yet.
    std::unique_ptr<gchar, decltype(&g_free)> folder(g_path_get_dirname(xbel.c_str()), &g_free);
    g_mkdir_with_parents(folder.get(), 0700);
    raw = nullptr;
    if (!g_bookmark_file_to_file(bookmarks.get(), xbel.c_str(), &raw)) {
        std::unique_ptr<GError, ErrorFree> failed(raw);
        error = Reason("cannot write " + xbel, raw);
        return false;
    }
    return true;
}

} // namespace velmora::app
