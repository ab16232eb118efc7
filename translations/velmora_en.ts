<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ko_KR">
<context>
    <name>CharacterStats</name>
    <message>
        <source>공격 타입</source>
        <translation>Attack Type</translation>
    </message>
    <message>
        <source>공격력</source>
        <translation>Attack</translation>
    </message>
    <message>
        <source>방어력</source>
        <translation>Defense</translation>
    </message>
    <message>
        <source>마법 공격력</source>
        <translation>Magic Attack</translation>
    </message>
    <message>
        <source>마법 방어력</source>
        <translation>Magic Defense</translation>
    </message>
    <message>
        <source>사정 거리</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>공격 속도</source>
        <translation>Attack Speed</translation>
    </message>
    <message>
        <source>이동 타입</source>
        <translation>Move Type</translation>
    </message>
    <message>
        <source>이동 속도</source>
        <translation>Move Speed</translation>
    </message>
    <message>
        <source>무게</source>
        <translation>Weight</translation>
    </message>
    <message>
        <source>마나</source>
        <translation>Mana</translation>
    </message>
    <message>
        <source>재배치 속도</source>
        <translation>Cooldown</translation>
    </message>
    <message>
        <source>HP</source>
        <translation>HP</translation>
    </message>
    <message>
        <source>능력</source>
        <translation>Stat</translation>
    </message>
    <message>
        <source>수치</source>
        <translation>Value</translation>
    </message>
</context>
<context>
    <name>CommandPrompt</name>
    <message>
        <source>엑셀 파일을 읽어옵니다.</source>
        <translation>Reads an Excel file.</translation>
    </message>
    <message>
        <source>엑셀 파일을 저장합니다.</source>
        <translation>Saves the Excel file.</translation>
    </message>
    <message>
        <source>아이템 데이터를 추출 합니다.</source>
        <translation>Exports the item data.</translation>
    </message>
    <message>
        <source>파일 내용에 따라 엔진을 고릅니다: .xlsx/.xlsm은 내장 엔진, .xls/.ods는 LibreOffice. 다음에 여는 엑셀 파일부터 적용됩니다.</source>
        <translation>Chooses the engine by the file: the built-in engine for .xlsx/.xlsm, LibreOffice for .xls/.ods. Applies from the next Excel file opened.</translation>
    </message>
    <message>
        <source>내장 엔진으로 엽니다: .xlsx/.xlsm만 열고, 수식은 다시 계산하지 않습니다. 다음에 여는 엑셀 파일부터 적용됩니다.</source>
        <translation>Opens with the built-in engine: only .xlsx/.xlsm, and formulas are not recalculated. Applies from the next Excel file opened.</translation>
    </message>
    <message>
        <source>모든 엑셀 파일을 LibreOffice로 엽니다: 편집한 뒤 수식을 다시 계산합니다. 다음에 여는 엑셀 파일부터 적용됩니다.</source>
        <translation>Opens every Excel file with LibreOffice: formulas are recalculated after edits. Applies from the next Excel file opened.</translation>
    </message>
    <message>
        <source>화면의 언어를 고릅니다. 다음에 시작할 때부터 적용됩니다.</source>
        <translation>Chooses the interface language. Takes effect the next time Velmora starts.</translation>
    </message>
</context>
<context>
    <name>Dialog100</name>
    <message>
        <source>Velmora, 버전 %1</source>
        <translation>Velmora, Version %1</translation>
    </message>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Velmora 정보</source>
        <translation>About Velmora</translation>
    </message>
</context>
<context>
    <name>Dialog310</name>
    <message>
        <source>적용</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>추가</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>삭제</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>:</source>
        <translation>:</translation>
    </message>
    <message>
        <source>CharListSave</source>
        <translation>CharListSave</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>CharInfo</source>
        <translation>CharInfo</translation>
    </message>
    <message>
        <source>이미지 정보 적용</source>
        <translation>Apply Image Info</translation>
    </message>
    <message>
        <source>선택한 정보 삭제</source>
        <translation>Delete Selected</translation>
    </message>
    <message>
        <source>현재 정보 추가</source>
        <translation>Add Current Info</translation>
    </message>
    <message>
        <source>리스트 익스포트</source>
        <translation>Export List</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>NameK</source>
        <translation>NameK</translation>
    </message>
    <message>
        <source>NameE</source>
        <translation>NameE</translation>
    </message>
    <message>
        <source>Part</source>
        <translation>Part</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>ImgIdx</source>
        <translation>ImgIdx</translation>
    </message>
    <message>
        <source>Atk</source>
        <translation>Atk</translation>
    </message>
    <message>
        <source>Def</source>
        <translation>Def</translation>
    </message>
    <message>
        <source>Matk</source>
        <translation>Matk</translation>
    </message>
    <message>
        <source>Mdef</source>
        <translation>Mdef</translation>
    </message>
    <message>
        <source>HP</source>
        <translation>HP</translation>
    </message>
    <message>
        <source>AtkSpd</source>
        <translation>AtkSpd</translation>
    </message>
    <message>
        <source>Weight</source>
        <translation>Weight</translation>
    </message>
    <message>
        <source>MoveSpd</source>
        <translation>MoveSpd</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>AtkType</source>
        <translation>AtkType</translation>
    </message>
    <message>
        <source>MoveType</source>
        <translation>MoveType</translation>
    </message>
    <message>
        <source>CoolTime</source>
        <translation>CoolTime</translation>
    </message>
    <message>
        <source>Mana</source>
        <translation>Mana</translation>
    </message>
    <message>
        <source>Magic</source>
        <translation>Magic</translation>
    </message>
    <message>
        <source>CharNameK</source>
        <translation>CharNameK</translation>
    </message>
    <message>
        <source>CharNameE</source>
        <translation>CharNameE</translation>
    </message>
    <message>
        <source>WeponIdx : WeponName</source>
        <translation>WeponIdx : WeponName</translation>
    </message>
    <message>
        <source>HeadIdx : HeadName</source>
        <translation>HeadIdx : HeadName</translation>
    </message>
    <message>
        <source>BodyIdx : BodyName</source>
        <translation>BodyIdx : BodyName</translation>
    </message>
    <message>
        <source>PantsIdx : PantsName</source>
        <translation>PantsIdx : PantsName</translation>
    </message>
    <message>
        <source>HandIdx : HandName</source>
        <translation>HandIdx : HandName</translation>
    </message>
    <message>
        <source>FootIdx : FootName</source>
        <translation>FootIdx : FootName</translation>
    </message>
    <message>
        <source>RingIdx : RingName</source>
        <translation>RingIdx : RingName</translation>
    </message>
    <message>
        <source>EtcIdx : EtcIdx</source>
        <translation>EtcIdx : EtcIdx</translation>
    </message>
    <message>
        <source>FileName</source>
        <translation>FileName</translation>
    </message>
    <message>
        <source>FrameNums</source>
        <translation>FrameNums</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Height</translation>
    </message>
</context>
<context>
    <name>Dialog311</name>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Sheet Select</source>
        <translation>Sheet Select</translation>
    </message>
</context>
<context>
    <name>FrameStrings</name>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>표준</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>사용자 지정...</source>
        <translation>Customize...</translation>
    </message>
    <message>
        <source>준비</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>CAP</source>
        <translation>CAP</translation>
    </message>
    <message>
        <source>NUM</source>
        <translation>NUM</translation>
    </message>
    <message>
        <source>SCRL</source>
        <translation>SCRL</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>파일(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>엑셀 열기(&amp;O)</source>
        <translation>&amp;Open Excel File</translation>
    </message>
    <message>
        <source>엑셀 저장(&amp;S)</source>
        <translation>&amp;Save Excel File</translation>
    </message>
    <message>
        <source>아이템 추출(&amp;I)</source>
        <translation>Export &amp;Items</translation>
    </message>
    <message>
        <source>Anim Data ReLoad(&amp;R)</source>
        <translation>Anim Data ReLoad(&amp;R)</translation>
    </message>
    <message>
        <source>끝내기(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>편집(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>실행 취소(&amp;U)	Ctrl+Z</source>
        <translation>&amp;Undo	Ctrl+Z</translation>
    </message>
    <message>
        <source>다시 실행(&amp;R)	Ctrl+Y</source>
        <translation>&amp;Redo	Ctrl+Y</translation>
    </message>
    <message>
        <source>잘라내기(&amp;T)	Ctrl+X</source>
        <translation>Cu&amp;t	Ctrl+X</translation>
    </message>
    <message>
        <source>복사(&amp;C)	Ctrl+C</source>
        <translation>&amp;Copy	Ctrl+C</translation>
    </message>
    <message>
        <source>붙여넣기(&amp;P)	Ctrl+V</source>
        <translation>&amp;Paste	Ctrl+V</translation>
    </message>
    <message>
        <source>보기(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>도구 모음 및 도킹 창(&amp;T)</source>
        <translation>&amp;Toolbars and Docking Windows</translation>
    </message>
    <message>
        <source>상태 표시줄(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>응용 프로그램 모양(&amp;A)</source>
        <translation>&amp;Application Look</translation>
    </message>
    <message>
        <source>Windows 2000(&amp;2)</source>
        <translation>Windows 2000(&amp;2)</translation>
    </message>
    <message>
        <source>Office XP(&amp;X)</source>
        <translation>Office XP(&amp;X)</translation>
    </message>
    <message>
        <source>Windows XP(&amp;W)</source>
        <translation>Windows XP(&amp;W)</translation>
    </message>
    <message>
        <source>Office 2003(&amp;3)</source>
        <translation>Office 2003(&amp;3)</translation>
    </message>
    <message>
        <source>Visual Studio.NET 2005(&amp;5)</source>
        <translation>Visual Studio.NET 2005(&amp;5)</translation>
    </message>
    <message>
        <source>Office 2007(&amp;7)</source>
        <translation>Office 2007(&amp;7)</translation>
    </message>
    <message>
        <source>파랑 스타일(&amp;B)</source>
        <translation>&amp;Blue Style</translation>
    </message>
    <message>
        <source>검정 스타일(&amp;L)</source>
        <translation>B&amp;lack Style</translation>
    </message>
    <message>
        <source>은색 스타일(&amp;S)</source>
        <translation>&amp;Silver Style</translation>
    </message>
    <message>
        <source>바다색 스타일(&amp;A)</source>
        <translation>&amp;Aqua Style</translation>
    </message>
    <message>
        <source>엑셀 엔진(&amp;E)</source>
        <translation>Excel &amp;Engine</translation>
    </message>
    <message>
        <source>자동(&amp;A)</source>
        <translation>&amp;Automatic</translation>
    </message>
    <message>
        <source>내장(&amp;B)</source>
        <translation>&amp;Built-in</translation>
    </message>
    <message>
        <source>LibreOffice(&amp;L)</source>
        <translation>LibreOffice(&amp;L)</translation>
    </message>
    <message>
        <source>언어(&amp;G)</source>
        <translation>Lan&amp;guage</translation>
    </message>
    <message>
        <source>한국어</source>
        <translation>한국어 (Korean)</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>도움말(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Velmora 정보(&amp;A)...</source>
        <translation>&amp;About Velmora...</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>데이터 오류</source>
        <translation>Data Error</translation>
    </message>
    <message>
        <source>등록된 캐릭터 리스트가 없습니다</source>
        <translation>No character list is registered</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>Save Complete</source>
        <translation>Save Complete</translation>
    </message>
    <message>
        <source>캐릭터 적용 %1</source>
        <translation>Apply Character %1</translation>
    </message>
    <message>
        <source>캐릭터 추가 %1</source>
        <translation>Add Character %1</translation>
    </message>
    <message>
        <source>캐릭터 삭제 %1</source>
        <translation>Delete Character %1</translation>
    </message>
    <message>
        <source>캐릭터를 적용하지 않았습니다: 고른 캐릭터가 없습니다. 목록에서 두 번 클릭하거나 Enter로 고르십시오.</source>
        <translation>Character not applied: no character is picked. Double-click one in the list or press Enter on it.</translation>
    </message>
    <message>
        <source>캐릭터 적용: %1</source>
        <translation>Character applied: %1</translation>
    </message>
    <message>
        <source>캐릭터 추가: %1</source>
        <translation>Character added: %1</translation>
    </message>
    <message>
        <source>캐릭터를 삭제하지 않았습니다: 목록에서 선택한 캐릭터가 없습니다.</source>
        <translation>Character not deleted: no character is selected in the list.</translation>
    </message>
    <message>
        <source>캐릭터를 삭제하지 않았습니다: 캐릭터가 여러 개 선택되어 있습니다. 하나만 선택하십시오.</source>
        <translation>Character not deleted: several characters are selected. Select one.</translation>
    </message>
    <message>
        <source>캐릭터 삭제: %1</source>
        <translation>Character deleted: %1</translation>
    </message>
    <message>
        <source>실행 취소: %1</source>
        <translation>Undone: %1</translation>
    </message>
    <message>
        <source>다시 실행: %1</source>
        <translation>Redone: %1</translation>
    </message>
    <message>
        <source>%1 is longer than the 64 units of its field; the export cuts it</source>
        <translation>%1 is longer than the 64 units of its field; the export cuts it</translation>
    </message>
    <message>
        <source>%1 does not fit in 32 bits; the export writes %2</source>
        <translation>%1 does not fit in 32 bits; the export writes %2</translation>
    </message>
    <message>
        <source>formulas in the exported columns were not recalculated after the edits: they hold the values stored before them (the LibreOffice engine recalculates)</source>
        <translation>formulas in the exported columns were not recalculated after the edits: they hold the values stored before them (the LibreOffice engine recalculates)</translation>
    </message>
    <message>
        <source>the character list could not be read; no character was checked</source>
        <translation>the character list could not be read; no character was checked</translation>
    </message>
    <message>
        <source>the workbook has no image worksheet apart from the item worksheet; no image and no ImgIdx was checked</source>
        <translation>the workbook has no image worksheet apart from the item worksheet; no image and no ImgIdx was checked</translation>
    </message>
    <message>
        <source>the item sheet has %1 columns; the game's item records need 20, No to Magic</source>
        <translation>the item sheet has %1 columns; the game's item records need 20, No to Magic</translation>
    </message>
    <message>
        <source>%1 is empty</source>
        <translation>%1 is empty</translation>
    </message>
    <message>
        <source>No %1 also stands in row %2</source>
        <translation>No %1 also stands in row %2</translation>
    </message>
    <message>
        <source>ImgIdx names no row of the image table (rows 0 to %1)</source>
        <translation>ImgIdx names no row of the image table (rows 0 to %1)</translation>
    </message>
    <message>
        <source>ImgIdx %1 now names %2; at the import it named %3 (image rows were deleted or added before it)</source>
        <translation>ImgIdx %1 now names %2; at the import it named %3 (image rows were deleted or added before it)</translation>
    </message>
    <message>
        <source>%1 is 0 and no item has No 0 (an empty slot?)</source>
        <translation>%1 is 0 and no item has No 0 (an empty slot?)</translation>
    </message>
    <message>
        <source>%1 names no item: no item has No %2</source>
        <translation>%1 names no item: no item has No %2</translation>
    </message>
    <message>
        <source>%1 names item %2 (row %3), whose Part %4 makes it %5, not %6</source>
        <translation>%1 names item %2 (row %3), whose Part %4 makes it %5, not %6</translation>
    </message>
    <message>
        <source>Index is not the row's position %1; the preview finds an image by its position</source>
        <translation>Index is not the row's position %1; the preview finds an image by its position</translation>
    </message>
    <message>
        <source>FrameNums is below 1; a strip has at least one frame</source>
        <translation>FrameNums is below 1; a strip has at least one frame</translation>
    </message>
    <message>
        <source>Width %1 is no whole number of %2 frames; the strip is cut to %3 pixels</source>
        <translation>Width %1 is no whole number of %2 frames; the strip is cut to %3 pixels</translation>
    </message>
    <message>
        <source>FileName is empty; the row names no image file</source>
        <translation>FileName is empty; the row names no image file</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>%1 is missing</translation>
    </message>
    <message>
        <source>%1 cannot be decoded</source>
        <translation>%1 cannot be decoded</translation>
    </message>
    <message>
        <source>%1 cannot be decoded: %2</source>
        <translation>%1 cannot be decoded: %2</translation>
    </message>
    <message>
        <source>%1 is %2 x %3, the row says %4 x %5; the preview scales it</source>
        <translation>%1 is %2 x %3, the row says %4 x %5; the preview scales it</translation>
    </message>
    <message>
        <source>%1 cannot be read</source>
        <translation>%1 cannot be read</translation>
    </message>
    <message>
        <source>id %1 stands twice; the entry with %2 is skipped</source>
        <translation>id %1 stands twice; the entry with %2 is skipped</translation>
    </message>
    <message>
        <source>file %1 stands twice; the entry %2 is skipped</source>
        <translation>file %1 stands twice; the entry %2 is skipped</translation>
    </message>
    <message>
        <source>entry %1: %2 is missing</source>
        <translation>entry %1: %2 is missing</translation>
    </message>
    <message>
        <source>item worksheet</source>
        <translation>item worksheet</translation>
    </message>
    <message>
        <source>worksheet 2</source>
        <translation>worksheet 2</translation>
    </message>
    <message>
        <source>CharList.vkls row %1, %2</source>
        <translation>CharList.vkls row %1, %2</translation>
    </message>
    <message>
        <source>CharList.vkls row %1</source>
        <translation>CharList.vkls row %1</translation>
    </message>
    <message>
        <source>the table</source>
        <translation>the table</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>cannot write %1</translation>
    </message>
    <message>
        <source>cannot replace %1</source>
        <translation>cannot replace %1</translation>
    </message>
    <message>
        <source>cannot replace %1: it is not a regular file</source>
        <translation>cannot replace %1: it is not a regular file</translation>
    </message>
    <message>
        <source>cannot replace %1, it is read-only</source>
        <translation>cannot replace %1, it is read-only</translation>
    </message>
    <message>
        <source>cannot create a temporary file beside %1</source>
        <translation>cannot create a temporary file beside %1</translation>
    </message>
    <message>
        <source>%1 was made by another program since it was loaded</source>
        <translation>%1 was made by another program since it was loaded</translation>
    </message>
    <message>
        <source>%1 exists but could not be read when it was loaded</source>
        <translation>%1 exists but could not be read when it was loaded</translation>
    </message>
    <message>
        <source>%1 cannot be read to check it (%2)</source>
        <translation>%1 cannot be read to check it (%2)</translation>
    </message>
    <message>
        <source>%1 changed on disk since it was loaded</source>
        <translation>%1 changed on disk since it was loaded</translation>
    </message>
    <message>
        <source>it is %1, the workbook being edited, which an export never replaces</source>
        <translation>it is %1, the workbook being edited, which an export never replaces</translation>
    </message>
    <message>
        <source>엑셀 열기</source>
        <translation>Open Excel File</translation>
    </message>
    <message>
        <source>%1 시트를 읽을 수 없어 아무것도 가져오지 않았습니다: %2</source>
        <translation>Sheet %1 cannot be read, so nothing was imported: %2</translation>
    </message>
    <message>
        <source>워크시트를 선택할 수 없어 아무것도 가져오지 않았습니다</source>
        <translation>No worksheet could be chosen, so nothing was imported</translation>
    </message>
    <message>
        <source>엑셀 파일을 열 수 없습니다</source>
        <translation>The Excel file cannot be opened</translation>
    </message>
    <message>
        <source>복사하지 않았습니다: 목록에서 선택한 행이 없습니다.</source>
        <translation>Nothing copied: no row is selected in the list.</translation>
    </message>
    <message>
        <source>복사: %1행</source>
        <translation>Copied: %1 rows</translation>
    </message>
    <message>
        <source>붙여 넣지 않았습니다</source>
        <translation>Nothing pasted</translation>
    </message>
    <message>
        <source>%1: 클립보드에 텍스트가 없습니다.</source>
        <translation>%1: the clipboard holds no text.</translation>
    </message>
    <message>
        <source>붙여 넣기</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>붙여 넣은 행을 하나도 추가할 수 없습니다:
%1</source>
        <translation>None of the rows pasted can be added:
%1</translation>
    </message>
    <message>
        <source>%1: 추가할 수 있는 행이 없습니다.</source>
        <translation>%1: no row can be added.</translation>
    </message>
    <message>
        <source>붙여 넣은 행 %1개를 아이템으로 추가하시겠습니까? 추가는 하나씩 실행 취소할 수 있습니다.</source>
        <translation>Add the %1 rows pasted as items? Each addition can be undone one at a time.</translation>
    </message>
    <message>
        <source>추가하지 않을 행 %1개:</source>
        <translation>%1 rows will not be added:</translation>
    </message>
    <message>
        <source>Magic 열 뒤의 셀은 어느 필드도 받지 않아 쓰지 않습니다.</source>
        <translation>Cells after the Magic column belong to no field and are not written.</translation>
    </message>
    <message>
        <source>%1: 취소했습니다.</source>
        <translation>%1: cancelled.</translation>
    </message>
    <message>
        <source>%1 would rewrite the worksheet, but %2; nothing was changed.</source>
        <translation>%1 would rewrite the worksheet, but %2; nothing was changed.</translation>
    </message>
    <message>
        <source>%1: 열린 엑셀 파일에서 가져온 아이템이 없습니다.</source>
        <translation>%1: no items were imported from the Excel file open.</translation>
    </message>
    <message>
        <source>적용하지 않았습니다</source>
        <translation>Nothing applied</translation>
    </message>
    <message>
        <source>%1: 고른 아이템이 없습니다. 목록에서 두 번 클릭하거나 Enter로 고르십시오.</source>
        <translation>%1: no item is picked. Double-click one in the list or press Enter on it.</translation>
    </message>
    <message>
        <source>%1: 같은 No %2이(가) 있습니다.</source>
        <translation>%1: another item has No %2.</translation>
    </message>
    <message>
        <source>적용: %1 %2</source>
        <translation>Applied: %1 %2</translation>
    </message>
    <message>
        <source>추가하지 않았습니다</source>
        <translation>Nothing added</translation>
    </message>
    <message>
        <source>추가: %1 %2</source>
        <translation>Added: %1 %2</translation>
    </message>
    <message>
        <source>%1: 워크시트의 사용 범위를 읽을 수 없습니다.</source>
        <translation>%1: the used range of the worksheet cannot be read.</translation>
    </message>
    <message>
        <source>%1: 워크시트가 %2행까지 쓰여 있습니다. %2행이 읽는 마지막 행입니다.</source>
        <translation>%1: the worksheet is used up to row %2, the last row that is read.</translation>
    </message>
    <message>
        <source>삭제하지 않았습니다</source>
        <translation>Nothing deleted</translation>
    </message>
    <message>
        <source>%1: 목록에서 선택한 아이템이 없습니다.</source>
        <translation>%1: no item is selected in the list.</translation>
    </message>
    <message>
        <source>%1: 아이템이 여러 개 선택되어 있습니다. 하나만 선택하십시오.</source>
        <translation>%1: several items are selected. Select one.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>%1: 선택한 행을 전체 목록에서 찾을 수 없습니다.</source>
        <translation>%1: the row selected cannot be found in the All list.</translation>
    </message>
    <message>
        <source>삭제: %1 %2</source>
        <translation>Deleted: %1 %2</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>the worksheet uses rows up to %1, past the %2 that are read, and columns up to %3, past column Z</source>
        <translation>the worksheet uses rows up to %1, past the %2 that are read, and columns up to %3, past column Z</translation>
    </message>
    <message>
        <source>the worksheet uses rows up to %1, past the %2 that are read</source>
        <translation>the worksheet uses rows up to %1, past the %2 that are read</translation>
    </message>
    <message>
        <source>the worksheet uses columns up to %1, past column Z</source>
        <translation>the worksheet uses columns up to %1, past column Z</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Not everything is shown: %1. Delete and Undo of a Delete stay off while it is so.</source>
        <translation>Not everything is shown: %1. Delete and Undo of a Delete stay off while it is so.</translation>
    </message>
    <message>
        <source>같은 No의 아이템이 있습니다</source>
        <translation>an item with that No exists</translation>
    </message>
    <message>
        <source>붙여 넣은 앞의 행에 같은 No가 있습니다</source>
        <translation>an earlier row pasted has that No</translation>
    </message>
    <message>
        <source>워크시트가 %1행을 넘게 됩니다</source>
        <translation>the worksheet would pass row %1</translation>
    </message>
    <message>
        <source>붙여 넣은 %1행에 셀이 %2개뿐입니다. 아이템 행은 No부터 Magic까지 %3열입니다.</source>
        <translation>row %1 pasted has only %2 cells. An item row has the %3 columns No to Magic.</translation>
    </message>
    <message>
        <source>붙여 넣은 텍스트에 아이템 행이 없습니다.</source>
        <translation>the text pasted holds no item rows.</translation>
    </message>
    <message>
        <source>%1행 (No %2): %3</source>
        <translation>Row %1 (No %2): %3</translation>
    </message>
    <message>
        <source>%1–%2행: %3</source>
        <translation>Rows %1–%2: %3</translation>
    </message>
    <message>
        <source>그 밖에 %1행</source>
        <translation>%1 more rows</translation>
    </message>
    <message>
        <source>열린 엑셀 파일에서 가져온 아이템이 없습니다.</source>
        <translation>no items were imported from the open Excel file.</translation>
    </message>
    <message>
        <source>워크시트의 사용 범위를 읽을 수 없습니다.</source>
        <translation>the worksheet's used range cannot be read.</translation>
    </message>
    <message>
        <source>붙여 넣기: 아이템 %1개 추가</source>
        <translation>Pasted: %1 items added</translation>
    </message>
    <message>
        <source>붙여 넣기: 아이템 %1개 추가, %2행은 추가하지 않음</source>
        <translation>Pasted: %1 items added, %2 rows not added</translation>
    </message>
    <message>
        <source>다시 실행하지 않았습니다</source>
        <translation>Nothing redone</translation>
    </message>
    <message>
        <source>%1; nothing was exported</source>
        <translation>%1; nothing was exported</translation>
    </message>
    <message>
        <source>추출: %1, %2개</source>
        <translation>Extracted: %1, %2 items</translation>
    </message>
    <message>
        <source>추출하지 않았습니다: %1</source>
        <translation>Not extracted: %1</translation>
    </message>
    <message>
        <source>the exported columns</source>
        <translation>the exported columns</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Formulas in %1 were not recalculated after the edits: the built-in workbook engine keeps the values the file stored. Open the workbook with the LibreOffice engine (velmora-cli --engine libreoffice, or in the window %2) to export recalculated values.</source>
        <translation>Formulas in %1 were not recalculated after the edits: the built-in workbook engine keeps the values the file stored. Open the workbook with the LibreOffice engine (velmora-cli --engine libreoffice, or in the window %2) to export recalculated values.</translation>
    </message>
    <message>
        <source>보기 &gt; 엑셀 엔진 &gt; LibreOffice</source>
        <translation>View &gt; Excel Engine &gt; LibreOffice</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>No Existence Image File: %1 (%2)</source>
        <translation>No Existence Image File: %1 (%2)</translation>
    </message>
    <message>
        <source>파일 없음</source>
        <translation>File Missing</translation>
    </message>
    <message>
        <source>파일이 없다: %1</source>
        <translation>The file is missing: %1</translation>
    </message>
    <message>
        <source>이미지 적용 %1 %2</source>
        <translation>Apply Image %1 %2</translation>
    </message>
    <message>
        <source>이미지 추가 %1 %2</source>
        <translation>Add Image %1 %2</translation>
    </message>
    <message>
        <source>이미지 삭제 %1 %2</source>
        <translation>Delete Image %1 %2</translation>
    </message>
    <message>
        <source>이미지 정보를 적용하지 않았습니다: 고른 행이 없습니다. 목록에서 두 번 클릭하여 고르십시오.</source>
        <translation>Image info not applied: no row is picked. Double-click one in the list.</translation>
    </message>
    <message>
        <source>이미지 적용: %1 %2</source>
        <translation>Image applied: %1 %2</translation>
    </message>
    <message>
        <source>이미지 추가: %1 %2</source>
        <translation>Image added: %1 %2</translation>
    </message>
    <message>
        <source>이미지 정보를 삭제하지 않았습니다: 목록에서 선택한 행이 없습니다.</source>
        <translation>Image info not deleted: no row is selected in the list.</translation>
    </message>
    <message>
        <source>이미지 정보를 삭제하지 않았습니다: 행이 여러 개 선택되어 있습니다. 하나만 선택하십시오.</source>
        <translation>Image info not deleted: several rows are selected. Select one.</translation>
    </message>
    <message>
        <source>이미지 삭제: %1 %2</source>
        <translation>Image deleted: %1 %2</translation>
    </message>
    <message>
        <source>ID값이 겹칩니다: %1 (%2). 이 항목은 읽지 않습니다.</source>
        <translation>The ID is repeated: %1 (%2). This entry is not read.</translation>
    </message>
    <message>
        <source>파일이 겹칩니다: %1 (ID %2). 이 항목은 읽지 않습니다.</source>
        <translation>The file is repeated: %1 (ID %2). This entry is not read.</translation>
    </message>
    <message>
        <source>가져옴: %1, %2 시트, 아이템 %3개</source>
        <translation>Imported: %1, sheet %2, %3 items</translation>
    </message>
    <message>
        <source>저장하지 않았습니다: %1</source>
        <translation>Not saved: %1</translation>
    </message>
    <message>
        <source>저장함: %1, 아이템 %2개</source>
        <translation>Saved: %1, %2 items</translation>
    </message>
    <message>
        <source>저장함: %1, 캐릭터 %2개</source>
        <translation>Saved: %1, %2 characters</translation>
    </message>
    <message>
        <source>익스포트: %1, 이미지 %2개</source>
        <translation>Exported: %1, %2 images</translation>
    </message>
    <message>
        <source>익스포트하지 않았습니다: %1</source>
        <translation>Not exported: %1</translation>
    </message>
    <message>
        <source>%1. 아이템 %2개의 ImgIdx가 이제 다른 이미지를 가리킵니다: 데이터 검사를 보십시오.</source>
        <translation>%1. The ImgIdx of %2 items now names another image: see the data check.</translation>
    </message>
    <message>
        <source>적용</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>삭제</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>추가</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>OLE를 초기화할 수 없습니다. OLE 라이브러리 버전이 올바른지 확인하십시오.</source>
        <translation>OLE initialization failed. Make sure that the OLE libraries are the correct version.</translation>
    </message>
</context>
<context>
    <name>about_dlg</name>
    <message>
        <source>정보 창을 닫습니다 (Enter, Escape).</source>
        <translation>Closes the about box (Enter, Escape).</translation>
    </message>
</context>
<context>
    <name>changes_panel</name>
    <message>
        <source>이미지</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>아이템</source>
        <translation>Items</translation>
    </message>
    <message>
        <source>추가</source>
        <translation>Added</translation>
    </message>
    <message>
        <source>삭제</source>
        <translation>Removed</translation>
    </message>
    <message>
        <source>번호 변경</source>
        <translation>Renumbered</translation>
    </message>
    <message>
        <source>변경</source>
        <translation>Changed</translation>
    </message>
    <message>
        <source>변경 내용</source>
        <translation>Changes</translation>
    </message>
    <message>
        <source>열었을 때와 비교</source>
        <translation>Compare with as opened</translation>
    </message>
    <message>
        <source>통합 문서와 비교...</source>
        <translation>Compare with a workbook...</translation>
    </message>
    <message>
        <source>엑셀 파일을 열거나 저장했을 때와 지금을 비교합니다.</source>
        <translation>Compares now with the Excel file as opened or last saved.</translation>
    </message>
    <message>
        <source>다른 엑셀 파일을 골라 지금의 아이템과 비교합니다.</source>
        <translation>Chooses another Excel file and compares the items with it.</translation>
    </message>
    <message>
        <source>변경 목록</source>
        <translation>Changes list</translation>
    </message>
    <message>
        <source>이름</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>필드</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>이전</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>이후</source>
        <translation>After</translation>
    </message>
    <message>
        <source>파일을 읽을 수 없습니다</source>
        <translation>the file cannot be read</translation>
    </message>
    <message>
        <source>엑셀 파일을 열면 변경 내용을 보여 줍니다.</source>
        <translation>Open a workbook to see its changes.</translation>
    </message>
    <message>
        <source>%1과 비교</source>
        <translation>Against %1</translation>
    </message>
    <message>
        <source>열었을 때(또는 저장했을 때)와 비교</source>
        <translation>Against the workbook as opened (or last saved)</translation>
    </message>
    <message>
        <source>%1: 변경 %2, 추가 %3, 삭제 %4</source>
        <translation>%1: %2 changed, %3 added, %4 removed</translation>
    </message>
    <message>
        <source>%1: 차이가 없습니다.</source>
        <translation>%1: no differences.</translation>
    </message>
    <message>
        <source>통합 문서</source>
        <translation>Workbook</translation>
    </message>
    <message>
        <source>열 추가</source>
        <translation>Column added</translation>
    </message>
    <message>
        <source>열 삭제</source>
        <translation>Column removed</translation>
    </message>
    <message>
        <source>열 순서 변경</source>
        <translation>Columns reordered</translation>
    </message>
    <message>
        <source>순서 변경</source>
        <translation>Order changed</translation>
    </message>
    <message>
        <source>%1개 이동</source>
        <translation>%1 moved</translation>
    </message>
</context>
<context>
    <name>char_viewer</name>
    <message>
        <source>오른쪽 클릭: 멈춤, 한 프레임 앞으로, 배율, 배경</source>
        <translation>Right-click: pause, step one frame, scale, background</translation>
    </message>
    <message>
        <source>일시 정지</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>미리 보기의 재생을 멈추거나 다시 시작합니다</source>
        <translation>Pauses or resumes the preview's animation</translation>
    </message>
    <message>
        <source>한 프레임 앞으로</source>
        <translation>Step One Frame</translation>
    </message>
    <message>
        <source>재생을 멈추고 다음 프레임을 보여 줍니다</source>
        <translation>Pauses and shows the next frame</translation>
    </message>
    <message>
        <source>창에 맞춤</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>미리 보기에 들어가는 가장 큰 정수 배로 보여 줍니다</source>
        <translation>Shows the frame at the largest whole factor that fits the preview</translation>
    </message>
    <message>
        <source>이미지의 한 픽셀을 화면의 %1픽셀로 보여 줍니다</source>
        <translation>Shows each pixel of the image as %1 pixels of the screen</translation>
    </message>
    <message>
        <source>체크무늬 배경</source>
        <translation>Checkerboard Background</translation>
    </message>
    <message>
        <source>투명한 곳과 컬러 키를 체크무늬 위에 보여 줍니다</source>
        <translation>Shows transparency and the colour key over a checkerboard</translation>
    </message>
    <message>
        <source>배경색 고르기...</source>
        <translation>Choose Background Colour...</translation>
    </message>
    <message>
        <source>미리 보기의 배경으로 한 가지 색을 고릅니다</source>
        <translation>Chooses one colour for the preview's background</translation>
    </message>
    <message>
        <source>배경색 고르기</source>
        <translation>Choose Background Colour</translation>
    </message>
    <message>
        <source>재생</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>배율: 창에 맞춤, 1×, 2×, 4×</source>
        <translation>Scale: fit, 1×, 2×, 4×</translation>
    </message>
    <message>
        <source>맞춤</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>배경: 체크무늬, 또는 고른 색</source>
        <translation>Background: a checkerboard or a chosen colour</translation>
    </message>
</context>
<context>
    <name>check_panel</name>
    <message>
        <source>오류</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>경고</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>데이터 검사</source>
        <translation>Data Check</translation>
    </message>
    <message>
        <source>검사 결과</source>
        <translation>Check results</translation>
    </message>
    <message>
        <source>엑셀 파일을 열면 검사합니다.</source>
        <translation>The data is checked when an Excel file is open.</translation>
    </message>
    <message>
        <source>게임이 읽지 못할 데이터가 없습니다.</source>
        <translation>Nothing the game cannot read.</translation>
    </message>
    <message>
        <source>오류 %1개, 경고 %2개</source>
        <translation>%1 error(s), %2 warning(s)</translation>
    </message>
    <message>
        <source>구분</source>
        <translation>Severity</translation>
    </message>
    <message>
        <source>위치</source>
        <translation>Where</translation>
    </message>
    <message>
        <source>내용</source>
        <translation>What</translation>
    </message>
    <message>
        <source>값</source>
        <translation>Value</translation>
    </message>
</context>
<context>
    <name>customize_dlg</name>
    <message>
        <source>새 도구 모음(&amp;N)...</source>
        <translation>&amp;New Toolbar...</translation>
    </message>
    <message>
        <source>삭제(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>모두 다시 설정(&amp;R)</source>
        <translation>&amp;Reset All</translation>
    </message>
    <message>
        <source>사용자 지정</source>
        <translation>Customize</translation>
    </message>
    <message>
        <source>도구 모음(&amp;A):</source>
        <translation>Toolb&amp;ars:</translation>
    </message>
    <message>
        <source>명령(&amp;C):</source>
        <translation>&amp;Commands:</translation>
    </message>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>사용자 도구 모음을 하나 더 만듭니다 (Alt+N).</source>
        <translation>Makes another user toolbar (Alt+N).</translation>
    </message>
    <message>
        <source>선택한 사용자 도구 모음을 없앱니다 (Alt+D).</source>
        <translation>Removes the user toolbar selected (Alt+D).</translation>
    </message>
    <message>
        <source>표준 도구 모음을 처음대로 되돌리고 사용자 도구 모음을 없앱니다 (Alt+R).</source>
        <translation>Restores the standard toolbar as shipped and removes the user toolbars (Alt+R).</translation>
    </message>
    <message>
        <source>창을 닫습니다 (Escape).</source>
        <translation>Closes the window (Escape).</translation>
    </message>
    <message>
        <source>도구 모음</source>
        <translation>Toolbars</translation>
    </message>
    <message>
        <source>명령</source>
        <translation>Commands</translation>
    </message>
</context>
<context>
    <name>edit_commands</name>
    <message>
        <source>실행 취소%1(&amp;U)	Ctrl+Z</source>
        <translation>&amp;Undo%1	Ctrl+Z</translation>
    </message>
    <message>
        <source>다시 실행%1(&amp;R)	Ctrl+Y</source>
        <translation>&amp;Redo%1	Ctrl+Y</translation>
    </message>
</context>
<context>
    <name>excel_sheet_select</name>
    <message>
        <source>고른 시트의 아이템을 가져옵니다 (Enter).</source>
        <translation>Imports the items of the sheet chosen (Enter).</translation>
    </message>
    <message>
        <source>아무 시트도 가져오지 않고 닫습니다 (Escape).</source>
        <translation>Closes without importing a sheet (Escape).</translation>
    </message>
</context>
<context>
    <name>form_bindings</name>
    <message>
        <source>%1: %2

덮어쓰시겠습니까?</source>
        <translation>%1: %2

Do you want to overwrite it?</translation>
    </message>
</context>
<context>
    <name>form_tips</name>
    <message>
        <source>고른 아이템에 필드를 씁니다. 목록에서 두 번 클릭하거나 Enter로 고릅니다.</source>
        <translation>Writes the fields into the item picked. Pick one with a double-click or Enter in the list.</translation>
    </message>
    <message>
        <source>필드를 새 아이템으로 워크시트 끝에 추가합니다.</source>
        <translation>Adds the fields as a new item at the end of the worksheet.</translation>
    </message>
    <message>
        <source>목록에서 선택한 아이템을 삭제합니다 (목록에서 Delete).</source>
        <translation>Deletes the item selected in the list (Delete in the list).</translation>
    </message>
    <message>
        <source>고른 캐릭터에 필드를 씁니다. 목록에서 두 번 클릭하거나 Enter로 고릅니다.</source>
        <translation>Writes the fields into the character picked. Pick one with a double-click or Enter in the list.</translation>
    </message>
    <message>
        <source>필드를 새 캐릭터로 추가합니다.</source>
        <translation>Adds the fields as a new character.</translation>
    </message>
    <message>
        <source>목록에서 선택한 캐릭터를 삭제합니다 (목록에서 Delete).</source>
        <translation>Deletes the character selected in the list (Delete in the list).</translation>
    </message>
    <message>
        <source>캐릭터 리스트를 CharList.vkls에 저장합니다.</source>
        <translation>Saves the character list to CharList.vkls.</translation>
    </message>
    <message>
        <source>고른 이미지 행에 필드를 씁니다. 목록에서 두 번 클릭하거나 Enter로 고릅니다.</source>
        <translation>Writes the fields into the image row picked. Pick one with a double-click or Enter in the list.</translation>
    </message>
    <message>
        <source>목록에서 선택한 이미지 행을 삭제합니다 (목록에서 Delete).</source>
        <translation>Deletes the image row selected in the list (Delete in the list).</translation>
    </message>
    <message>
        <source>필드를 새 이미지 행으로 추가합니다.</source>
        <translation>Adds the fields as a new image row.</translation>
    </message>
    <message>
        <source>이미지 리스트를 AnimationList.vkal로 내보냅니다.</source>
        <translation>Exports the image list as AnimationList.vkal.</translation>
    </message>
</context>
<context>
    <name>frame_dialogs</name>
    <message>
        <source>Excel File %1;;모든 파일 (*)</source>
        <translation>Excel File %1;;All Files (*)</translation>
    </message>
    <message>
        <source>저장하지 않은 변경 사항이 있습니다.

%1

저장하시겠습니까?</source>
        <translation>There are unsaved changes.

%1

Do you want to save them?</translation>
    </message>
    <message>
        <source>저장(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>저장 안 함(&amp;N)</source>
        <translation>Do&amp;n't Save</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%1 파일이 연 뒤에 다른 곳에서 바뀌었습니다.
(%2)

이 파일을 덮어쓰시겠습니까, 아니면 다른 쪽 버전을 그대로 두시겠습니까?</source>
        <translation>%1 was changed elsewhere after it was opened.
(%2)

Do you want to overwrite it, or keep the other version as it is?</translation>
    </message>
    <message>
        <source>덮어쓰기(&amp;O)</source>
        <translation>&amp;Overwrite</translation>
    </message>
    <message>
        <source>그대로 두기(&amp;K)</source>
        <translation>&amp;Keep It</translation>
    </message>
    <message>
        <source>%1 파일을 다른 프로그램이 사용하고 있습니다.
(%2)

읽기 전용으로 여시겠습니까? 읽기 전용으로 연 파일은 엑셀 저장을 할 수 없습니다.</source>
        <translation>%1 is in use by another program.
(%2)

Do you want to open it read-only? A workbook opened read-only cannot be saved with Save Excel File.</translation>
    </message>
    <message>
        <source>읽기 전용으로 열기(&amp;R)</source>
        <translation>Open &amp;Read-Only</translation>
    </message>
</context>
<context>
    <name>frame_extras</name>
    <message>
        <source>찾기(&amp;F)...	Ctrl+F</source>
        <translation>&amp;Find...	Ctrl+F</translation>
    </message>
    <message>
        <source>No, NameK, NameE로 아이템을 찾습니다.</source>
        <translation>Finds items by No, NameK or NameE.</translation>
    </message>
    <message>
        <source>변경 내용(&amp;D)</source>
        <translation>&amp;Differences</translation>
    </message>
    <message>
        <source>데이터 검사(&amp;C)</source>
        <translation>Data &amp;Check</translation>
    </message>
    <message>
        <source>%1 파일이 없습니다. 최근 파일 목록에서 뺍니다.</source>
        <translation>%1 does not exist. It is removed from the recent files.</translation>
    </message>
    <message>
        <source>최근 파일</source>
        <translation>Recent Files</translation>
    </message>
</context>
<context>
    <name>item_finder</name>
    <message>
        <source>아이템 찾기</source>
        <translation>Find item</translation>
    </message>
    <message>
        <source>찾기: No, NameK, NameE (Ctrl+F)</source>
        <translation>Find: No, NameK, NameE (Ctrl+F)</translation>
    </message>
    <message>
        <source>찾기를 지우고 모든 행을 보여 줍니다 (Escape)</source>
        <translation>Clears the search and shows every row (Escape)</translation>
    </message>
</context>
<context>
    <name>main_frame</name>
    <message>
        <source>사용자 %1</source>
        <translation>Custom %1</translation>
    </message>
    <message>
        <source>%1 파일을 열 수 없습니다.
(%2)</source>
        <translation>%1 cannot be opened.
(%2)</translation>
    </message>
    <message>
        <source>열지 못했습니다: %1</source>
        <translation>Not opened: %1</translation>
    </message>
    <message>
        <source>%1 시트가 없습니다.</source>
        <translation>There is no sheet %1.</translation>
    </message>
    <message>
        <source>가져오지 않았습니다: %1 (시트를 고르지 않았습니다)</source>
        <translation>Nothing imported: %1 (no sheet was chosen)</translation>
    </message>
    <message>
        <source>엑셀 파일을 저장하지 못했습니다.</source>
        <translation>The Excel file could not be saved.</translation>
    </message>
    <message>
        <source>- 엑셀 파일에 저장하지 않은 변경</source>
        <translation>- Changes not saved to the Excel file</translation>
    </message>
    <message>
        <source>- 저장하지 않은 캐릭터 리스트 (CharList.vkls)</source>
        <translation>- The character list, not saved (CharList.vkls)</translation>
    </message>
    <message>
        <source>- 익스포트하지 않은 이미지 정보 (AnimationList.vkal)</source>
        <translation>- The image info, not exported (AnimationList.vkal)</translation>
    </message>
    <message>
        <source>새로 만들기</source>
        <translation>New</translation>
    </message>
    <message>
        <source>다음 창</source>
        <translation>Next Pane</translation>
    </message>
    <message>
        <source>이전 창</source>
        <translation>Previous Pane</translation>
    </message>
    <message>
        <source>언어: %1. 다음에 시작할 때부터 적용됩니다.</source>
        <translation>Language: %1. Takes effect the next time Velmora starts.</translation>
    </message>
    <message>
        <source>엑셀 엔진: %1. 다음에 여는 엑셀 파일부터 적용됩니다.</source>
        <translation>Excel engine: %1. Applies from the next Excel file opened.</translation>
    </message>
    <message>
        <source> (읽기 전용)</source>
        <translation> (Read-Only)</translation>
    </message>
</context>
<context>
    <name>recent_files</name>
    <message>
        <source>최근 파일(&amp;F)</source>
        <translation>Recent &amp;Files</translation>
    </message>
</context>
</TS>
