// Helpers for the .xlsx host tests: small workbooks built from XML text, the entries of a saved
// package, and a session that drives the host through its dispatch interface.
#pragma once

#include "support/test_support.h"
#include "workbook/automation/automation.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::xlsx::test {

using velmora::test::DataPath;
using velmora::test::ReadFile;
using velmora::test::TempDir;
using velmora::test::WriteFile;

using Parts = std::vector<std::pair<std::string, std::string>>;

// Whether the UTF-8 of text holds part.
bool Contains(const std::u16string& text, const char* part);

// A zip package of the parts, in order, deflated.
std::string MakeZip(const Parts& parts);

// Puts value at the given offsets of the entry's local header and its directory record (14 and
// 16: the CRC-32, 18 and 20: the compressed size, 22 and 24: the size).
void PatchHeaders(std::string& zip, const std::string& name, std::size_t localOffset,
                  std::size_t centralOffset, std::uint32_t value);

// The inflated entries of a package by name (raw: the stored, compressed bytes).
std::map<std::string, std::string> ZipEntries(const std::filesystem::path& path, bool raw = false);

// A worksheet part around the given sheetData content, with optional parts before sheetData
// (after <dimension>) and after it.
std::string Worksheet(const std::string& rows, const std::string& before = {},
                      const std::string& after = {});

struct SheetSpec
{
    std::string name;
    std::string xml; // the worksheet part; a chart sheet when chart is set
    bool chart = false;
};

struct BookSpec
{
    std::vector<SheetSpec> sheets;
    std::string sharedStrings; // the whole part, or empty for none
    std::string styles;        // the whole part, or empty for none
    std::string calcChain;     // the whole part, or empty for none
    bool date1904 = false;
};

// The parts of a workbook as a spreadsheet writes them.
Parts WorkbookParts(const BookSpec& layout);
void WriteWorkbook(const std::filesystem::path& path, const BookSpec& layout);

// An automation object held for the length of a test.
class Object
{
public:
    Object() = default;
    explicit Object(automation::IDispatch* object) : object_(object) {}
    Object(Object&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Object& operator=(Object&& other) noexcept;
    ~Object();
    automation::IDispatch* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    automation::IDispatch* object_ = nullptr;
};

// A value a call answered with, freed with the holder.
struct Value
{
    automation::Variant v;
    Value() = default;
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() { automation::VariantClear(&v); }
};

// One application of the built-in host, created through the server registry.
class Session
{
public:
    Session();
    ~Session();

    automation::IDispatch* application() const { return application_.get(); }
    // Workbooks.Open; on failure the host's reason is in lastError.
    bool Open(const std::filesystem::path& path);
    bool Save();
    std::u16string lastError;

    // Property get by name; an empty object on failure (hr receives the result).
    Object GetObject(automation::IDispatch* from, const char16_t* name,
                     std::optional<automation::Variant> argument = std::nullopt,
                     automation::HRESULT* hr = nullptr);
    Object GetObject(automation::IDispatch* from, const char16_t* name, const std::u16string& text,
                     automation::HRESULT* hr = nullptr);
    Object Worksheet(std::int32_t index);
    std::int32_t Count(const char16_t* collection); // "Sheets" or "Worksheets"; -1 on failure
    std::u16string SheetName(std::int32_t index);

    // The cell's Value as the link turns it into text; "<failed>" when Range or Value fails,
    // "<array>" for an array.
    std::u16string Read(automation::IDispatch* sheet, const std::u16string& range);
    // The Value's variant type, or -1 when the call fails.
    int ReadType(automation::IDispatch* sheet, const std::u16string& range);
    bool Write(automation::IDispatch* sheet, const std::u16string& range,
               const std::u16string& text);
    std::u16string UsedAddress(automation::IDispatch* sheet);

private:
    Object application_;
    Object workbooks_;
};

} // namespace velmora::xlsx::test
