/*
 * Packs an animation record into consecutive fields and unpacks it at fixed offsets, so both
 * functions must change together.
 */
#include "preview/animation_list_file.h"

#include "common/fields.h"

namespace velmora {

void AppendAnimationRecord(std::string& out, const AnimationRecord& record)
{
    AppendInt32(out, record.index);
    AppendTextField(out, record.fileName);
    AppendInt32(out, record.frameNums);
    AppendInt32(out, record.width);
    AppendInt32(out, record.height);
}

AnimationListContents DecodeAnimationList(std::string_view bytes)
{
    return DecodeRecords<AnimationRecord>(bytes, kAnimationRecordBytes, [](const unsigned char* p) {
        AnimationRecord r;
        r.index = ReadInt32(p);
        // The name starts after the 4-byte index and takes 128 bytes, hence 132, 136 and 140 for
        // the integers and 144 in total.
        r.fileName = ReadTextField(p + 4);
        r.frameNums = ReadInt32(p + 132);
        r.width = ReadInt32(p + 136);
        r.height = ReadInt32(p + 140);
        return r;
    });
}

} // namespace velmora
