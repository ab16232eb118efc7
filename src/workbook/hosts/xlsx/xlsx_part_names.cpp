// Part names: a relationship's target resolved, the relationships part of a part.
#include "workbook/hosts/xlsx/xlsx_package.h"

#include <vector>

namespace velmora::xlsx {

// Joins the target to the source part's folder, unless it starts at the package root with '/',
// then folds out "." and ".." segments. From "xl/worksheets/sheet1.xml", the target
// "../tables/table1.xml" gives "xl/tables/table1.xml", with no leading slash.
std::string ResolvePartName(std::string_view sourcePart, std::string_view target)
{
    std::string joined;
    if (!target.empty() && target.front() == '/') {
        joined = std::string(target.substr(1));
    } else {
        std::size_t slash = sourcePart.rfind('/');
        joined = (slash == std::string_view::npos ? std::string()
                                                  : std::string(sourcePart.substr(0, slash + 1))) +
                 std::string(target);
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The test is <= so that an empty last segment is reached too; it is dropped below, as doubled
    // slashes are.
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            // A ".." at the root has nothing to take away and is ignored.
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& segment : segments) {
        if (!out.empty())
            out += '/';
        out += segment;
    }
    return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty name gives "_rels/.rels", the
// relationships of the package itself.
std::string RelationshipsPartName(std::string_view part)
{
    std::size_t slash = part.rfind('/');
    std::string dir = slash == std::string_view::npos ? "" : std::string(part.substr(0, slash + 1));
    std::string file(slash == std::string_view::npos ? part : part.substr(slash + 1));
    return dir + "_rels/" + file + ".rels";
}

} // namespace velmora::xlsx
