<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en_US">
<context>
    <name>Messages</name>
    <message>
        <source>Complete</source>
        <translation>완료</translation>
    </message>
    <message>
        <source>Save Complete</source>
        <translation>저장 완료</translation>
    </message>
    <message>
        <source>%1 is longer than the 64 units of its field; the export cuts it</source>
        <translation>%1이(가) 필드의 64자보다 깁니다. 익스포트할 때 잘립니다</translation>
    </message>
    <message>
        <source>%1 does not fit in 32 bits; the export writes %2</source>
        <translation>%1이(가) 32비트에 들어가지 않습니다. 익스포트는 %2을(를) 씁니다</translation>
    </message>
    <message>
        <source>formulas in the exported columns were not recalculated after the edits: they hold the values stored before them (the LibreOffice engine recalculates)</source>
        <translation>편집한 뒤 익스포트하는 열의 수식을 다시 계산하지 않았습니다: 편집 전에 저장된 값이 들어 있습니다 (LibreOffice 엔진은 다시 계산합니다)</translation>
    </message>
    <message>
        <source>the character list could not be read; no character was checked</source>
        <translation>캐릭터 리스트를 읽을 수 없어 캐릭터를 검사하지 않았습니다</translation>
    </message>
    <message>
        <source>the workbook has no image worksheet apart from the item worksheet; no image and no ImgIdx was checked</source>
        <translation>아이템 워크시트 말고는 이미지 워크시트가 없어 이미지와 ImgIdx를 검사하지 않았습니다</translation>
    </message>
    <message>
        <source>the item sheet has %1 columns; the game's item records need 20, No to Magic</source>
        <translation>아이템 시트의 열이 %1개입니다. 게임의 아이템 레코드에는 No부터 Magic까지 20개가 필요합니다</translation>
    </message>
    <message>
        <source>%1 is empty</source>
        <translation>%1이(가) 비어 있습니다</translation>
    </message>
    <message>
        <source>No %1 also stands in row %2</source>
        <translation>No %1이(가) %2행에도 있습니다</translation>
    </message>
    <message>
        <source>ImgIdx names no row of the image table (rows 0 to %1)</source>
        <translation>ImgIdx가 이미지 목록의 어느 행도 가리키지 않습니다 (행 0 - %1)</translation>
    </message>
    <message>
        <source>ImgIdx %1 now names %2; at the import it named %3 (image rows were deleted or added before it)</source>
        <translation>ImgIdx %1이(가) 이제 %2을(를) 가리킵니다. 가져올 때는 %3이었습니다 (앞의 이미지 행이 삭제되거나 추가됨)</translation>
    </message>
    <message>
        <source>%1 is 0 and no item has No 0 (an empty slot?)</source>
        <translation>%1이(가) 0인데 No가 0인 아이템이 없습니다 (빈 슬롯?)</translation>
    </message>
    <message>
        <source>%1 names no item: no item has No %2</source>
        <translation>%1이(가) 가리키는 아이템이 없습니다: No가 %2인 아이템이 없습니다</translation>
    </message>
    <message>
        <source>%1 names item %2 (row %3), whose Part %4 makes it %5, not %6</source>
        <translation>%1이(가) 아이템 %2(%3행)을(를) 가리키는데, Part %4에 따라 %6이(가) 아니라 %5입니다</translation>
    </message>
    <message>
        <source>Index is not the row's position %1; the preview finds an image by its position</source>
        <translation>Index가 행의 위치 %1과(와) 다릅니다. 미리보기는 위치로 이미지를 찾습니다</translation>
    </message>
    <message>
        <source>FrameNums is below 1; a strip has at least one frame</source>
        <translation>FrameNums가 1보다 작습니다. 이미지에는 프레임이 하나 이상 있습니다</translation>
    </message>
    <message>
        <source>Width %1 is no whole number of %2 frames; the strip is cut to %3 pixels</source>
        <translation>Width %1이(가) 프레임 %2개로 나누어떨어지지 않습니다. 이미지는 %3픽셀로 잘립니다</translation>
    </message>
    <message>
        <source>FileName is empty; the row names no image file</source>
        <translation>FileName이 비어 있어 이 행은 이미지 파일을 가리키지 않습니다</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>%1 파일이 없습니다</translation>
    </message>
    <message>
        <source>%1 cannot be decoded</source>
        <translation>%1 파일을 디코딩할 수 없습니다</translation>
    </message>
    <message>
        <source>%1 cannot be decoded: %2</source>
        <translation>%1 파일을 디코딩할 수 없습니다: %2</translation>
    </message>
    <message>
        <source>%1 is %2 x %3, the row says %4 x %5; the preview scales it</source>
        <translation>%1은(는) %2 x %3인데 행에는 %4 x %5로 되어 있습니다. 미리보기는 크기를 맞춥니다</translation>
    </message>
    <message>
        <source>%1 cannot be read</source>
        <translation>%1을(를) 읽을 수 없습니다</translation>
    </message>
    <message>
        <source>id %1 stands twice; the entry with %2 is skipped</source>
        <translation>ID %1이(가) 두 번 있습니다. %2 항목은 읽지 않습니다</translation>
    </message>
    <message>
        <source>file %1 stands twice; the entry %2 is skipped</source>
        <translation>파일 %1이(가) 두 번 있습니다. %2 항목은 읽지 않습니다</translation>
    </message>
    <message>
        <source>entry %1: %2 is missing</source>
        <translation>항목 %1: %2 파일이 없습니다</translation>
    </message>
    <message>
        <source>item worksheet</source>
        <translation>아이템 워크시트</translation>
    </message>
    <message>
        <source>worksheet 2</source>
        <translation>워크시트 2</translation>
    </message>
    <message>
        <source>CharList.vkls row %1, %2</source>
        <translation>CharList.vkls %1행, %2</translation>
    </message>
    <message>
        <source>CharList.vkls row %1</source>
        <translation>CharList.vkls %1행</translation>
    </message>
    <message>
        <source>the table</source>
        <translation>표</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>%1에 쓸 수 없습니다</translation>
    </message>
    <message>
        <source>cannot replace %1</source>
        <translation>%1을(를) 바꿀 수 없습니다</translation>
    </message>
    <message>
        <source>cannot replace %1: it is not a regular file</source>
        <translation>%1을(를) 바꿀 수 없습니다: 일반 파일이 아닙니다</translation>
    </message>
    <message>
        <source>cannot replace %1, it is read-only</source>
        <translation>%1은(는) 읽기 전용이라 바꿀 수 없습니다</translation>
    </message>
    <message>
        <source>cannot create a temporary file beside %1</source>
        <translation>%1 옆에 임시 파일을 만들 수 없습니다</translation>
    </message>
    <message>
        <source>%1 was made by another program since it was loaded</source>
        <translation>%1은(는) 읽은 뒤에 다른 프로그램이 만들었습니다</translation>
    </message>
    <message>
        <source>%1 exists but could not be read when it was loaded</source>
        <translation>%1은(는) 있지만 읽을 때 읽을 수 없었습니다</translation>
    </message>
    <message>
        <source>%1 cannot be read to check it (%2)</source>
        <translation>%1을(를) 확인하려고 읽을 수 없습니다 (%2)</translation>
    </message>
    <message>
        <source>%1 changed on disk since it was loaded</source>
        <translation>%1은(는) 읽은 뒤에 디스크에서 바뀌었습니다</translation>
    </message>
    <message>
        <source>it is %1, the workbook being edited, which an export never replaces</source>
        <translation>편집 중인 엑셀 파일 %1입니다. 익스포트는 이 파일을 바꾸지 않습니다</translation>
    </message>
    <message>
        <source>%1 would rewrite the worksheet, but %2; nothing was changed.</source>
        <translation>%1하면 워크시트를 다시 써야 하는데 %2. 아무것도 바꾸지 않았습니다.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>실행 취소</translation>
    </message>
    <message>
        <source>the worksheet uses rows up to %1, past the %2 that are read, and columns up to %3, past column Z</source>
        <translation>워크시트가 읽는 %2행을 넘어 %1행까지, Z열을 넘어 %3열까지 쓰여 있습니다</translation>
    </message>
    <message>
        <source>the worksheet uses rows up to %1, past the %2 that are read</source>
        <translation>워크시트가 읽는 %2행을 넘어 %1행까지 쓰여 있습니다</translation>
    </message>
    <message>
        <source>the worksheet uses columns up to %1, past column Z</source>
        <translation>워크시트가 Z열을 넘어 %1열까지 쓰여 있습니다</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>가져오기</translation>
    </message>
    <message>
        <source>Not everything is shown: %1. Delete and Undo of a Delete stay off while it is so.</source>
        <translation>모두 보여 주지 못합니다: %1. 이 동안에는 삭제와 삭제의 실행 취소를 할 수 없습니다.</translation>
    </message>
    <message>
        <source>%1; nothing was exported</source>
        <translation>%1. 아무것도 익스포트하지 않았습니다</translation>
    </message>
    <message>
        <source>the exported columns</source>
        <translation>익스포트하는 열</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>경고</translation>
    </message>
    <message>
        <source>Formulas in %1 were not recalculated after the edits: the built-in workbook engine keeps the values the file stored. Open the workbook with the LibreOffice engine (velmora-cli --engine libreoffice, or in the window %2) to export recalculated values.</source>
        <translation>편집한 뒤 %1의 수식을 다시 계산하지 않았습니다: 내장 엔진은 파일에 저장된 값을 그대로 씁니다. 다시 계산한 값을 익스포트하려면 LibreOffice 엔진으로 여십시오 (velmora-cli --engine libreoffice, 창에서는 %2).</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>No Existence Image File: %1 (%2)</source>
        <translation>이미지 파일이 없습니다: %1 (%2)</translation>
    </message>
</context>
</TS>
