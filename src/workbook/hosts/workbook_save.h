// What both workbook hosts answer alike for a workbook's Saved and Save([overwrite]), and how
// they tell that the file changed on disk since it was opened.
#pragma once

#include "common/atomic_file.h"
#include "common/text.h"
#include "workbook/automation/automation.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::hosts {

// The workbook's Saved property, as automation numbers it.
inline constexpr automation::DISPID kDispSaved = 0x12A;

// Save([overwrite]): no argument, or one boolean that says to save over a file changed on
// disk. save(overwrite, error, changedOnDisk) saves the workbook; its refusal of a file another
// program changed is E_CHANGED_STATE, so that the caller can ask the user.
template <typename SaveBook>
automation::HRESULT AnswerSave(std::uint32_t argCount, const automation::Variant* args,
                               SaveBook&& save)
{
    using namespace automation;
    bool overwrite = false;
    if (argCount > 1)
        return DISP_E_BADPARAMCOUNT;
    if (argCount == 1) {
        if (args[0].vt != VT_BOOL)
            return DISP_E_TYPEMISMATCH;
        overwrite = args[0].boolVal != VARIANT_FALSE;
    }
    std::string error;
    bool changedOnDisk = false;
    if (save(overwrite, error, changedOnDisk))
        return S_OK;
    SetErrorInfo(FromUtf8(error));
    return changedOnDisk ? E_CHANGED_STATE : DISP_E_EXCEPTION;
}

// Whether the file no longer holds the bytes it held when opened or last saved (also when it
// cannot be read now); error then says so.
inline bool ChangedOnDisk(const std::filesystem::path& path, const std::string& known,
                          std::size_t maxBytes, std::string& error)
{
    std::string readError;
    const std::optional<std::string> onDisk = ReadWholeFile(path, maxBytes, &readError);
    if (onDisk && *onDisk == known)
        return false;
    error = "the workbook changed on disk since it was opened (" +
            (readError.empty() ? std::string("its contents differ") : readError) +
            "); nothing was saved";
    return true;
}

} // namespace velmora::hosts
