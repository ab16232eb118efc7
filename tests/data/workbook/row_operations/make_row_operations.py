#!/usr/bin/python3
"""Makes the office engine's row-operation workbooks: rows.ods, rows.xls and rows.xlsx.

Items holds six items (A2:T7) with what designers keep beside them: comments (B3, A5, M6),
dates (U), formulas (V =G+H, R =M*2 in an item field), booleans (W), the text "1E3" (P4),
formats of their own in rows 2 to 7 of three item columns (F "000", L "0.00", M bold on
yellow), a bold empty X1, a taller row 4 and a hidden row 6. Refs names item cells from another sheet, directly
and through the names ItemRow5 and AllNo, and holds the array formula C1:C3. Needs python3-uno (Debian's, hence /usr/bin/python3)
and libreoffice-calc-nogui:

    /usr/bin/python3 make_row_operations.py [FOLDER]
"""
import os, shutil, subprocess, sys, tempfile, time
import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellAddress

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
CAPTIONS = ['No', 'NameK', 'NameE', 'Part', 'Type', 'ImgIdx', 'Atk', 'Def', 'Matk', 'Mdef', 'HP',
            'AtkSpd', 'Weight', 'MoveSpd', 'Range', 'AtkType', 'MoveType', 'CoolTime', 'Mana',
            'Magic', 'Added', 'Atk+Def', 'Flag']
ITEMS = [
    (1001, '낡은 단검', 'Old dagger', 'WEAPON', 'DAGGER', 1, 12, 0, 1.5, 3, 'NEAR', 'NONE'),
    (1002, '천 두건', 'Cloth hood', 'HEAD', 'HOOD', 2, 0, 3, 1.25, 2, '1E3', 'NONE'),
    (1003, '가죽 갑옷', 'Leather armor', 'BODY', 'ARMOR', 3, 0, 8, 1, 9, 'NEAR', 'NONE'),
    (1004, '강철 장검', 'Steel sword', 'WEAPON', 'SWORD', 4, 25, 2, 1.75, 6, 'NEAR', 'FIRE'),
    (1005, '은 반지', 'Silver ring', 'RING', 'RING', 5, 0, 1, 1, 0.5, 'NONE', 'ICE'),
    (1006, '가죽 장화', 'Leather boots', 'FOOT', 'BOOTS', 6, 0, 2, 1, 2, 'NEAR', 'NONE'),
]


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def connect(profile, pipe):
    office = subprocess.Popen(['soffice', '--headless', '--invisible', '--norestore',
                               '-env:UserInstallation=file://' + profile,
                               '--accept=pipe,name=%s;urp;' % pipe])
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        'com.sun.star.bridge.UnoUrlResolver', local)
    for _ in range(300):
        try:
            ctx = resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % pipe)
            return office, ctx.ServiceManager.createInstanceWithContext(
                'com.sun.star.frame.Desktop', ctx)
        except Exception:
            time.sleep(0.2)
    raise SystemExit('the office did not start')


def build(desktop):
    doc = desktop.loadComponentFromURL('private:factory/scalc', '_blank', 0,
                                       (prop('Hidden', True),))
    sheets = doc.Sheets
    sheets.getByIndex(0).Name = 'Items'
    sheets.insertNewByName('Images', 1)
    sheets.insertNewByName('Refs', 2)
    items, images, refs = (sheets.getByIndex(i) for i in range(3))
    formats = doc.NumberFormats
    locale = uno.createUnoStruct('com.sun.star.lang.Locale')
    def key(code):
        found = formats.queryKey(code, locale, False)
        return found if found >= 0 else formats.addNew(code, locale)
    for c, caption in enumerate(CAPTIONS):
        items.getCellByPosition(c, 0).String = caption
    for i, (no, name_k, name_e, part, kind, img, atk, dfn, spd, weight, atk_type,
            magic) in enumerate(ITEMS):
        r = i + 1
        row = [no, name_k, name_e, part, kind, img, atk, dfn, 0, 0, 10 * (i + 1), spd, weight,
               1, 1, atk_type, 'LAND', None, i, magic]
        for c, value in enumerate(row):
            cell = items.getCellByPosition(c, r)
            if value is None:
                continue
            if isinstance(value, str):
                cell.String = value
            else:
                cell.Value = value
        items.getCellByPosition(17, r).Formula = '=M%d*2' % (r + 1)       # CoolTime
        items.getCellByPosition(20, r).Formula = '=DATE(2024;1;%d)' % (5 + i)
        items.getCellByPosition(20, r).Value = items.getCellByPosition(20, r).Value
        items.getCellByPosition(21, r).Formula = '=G%d+H%d' % (r + 1, r + 1)
        items.getCellByPosition(22, r).Value = 1 if i % 2 == 0 else 0
    items.getCellRangeByName('F2:F7').NumberFormat = key('000')
    items.getCellRangeByName('L2:L7').NumberFormat = key('0.00')
    weight = items.getCellRangeByName('M2:M7')
    weight.CharWeight = 150.0
    weight.CellBackColor = 0xFFFF00
    items.getCellRangeByName('U2:U7').NumberFormat = key('YYYY-MM-DD')
    items.getCellRangeByName('W2:W7').NumberFormat = formats.getStandardFormat(
        uno.getConstantByName('com.sun.star.util.NumberFormat.LOGICAL'), locale)
    items.getCellRangeByName('X1').CharWeight = 150.0  # formatted, empty
    items.getRows().getByIndex(3).Height = 800
    items.getRows().getByIndex(5).IsVisible = False
    for ref, text in [('B3', '두건은 머리 칸'), ('A5', 'No 1004: 보스 보상'), ('M6', 'Weight 재검토')]:
        cell = items.getCellRangeByName(ref)
        items.getAnnotations().insertNew(cell.getCellAddress(), text)
    for c, caption in enumerate(['Index', 'FileName', 'FrameNums', 'Width', 'Height']):
        images.getCellByPosition(c, 0).String = caption
    for r, (name, frames) in enumerate([('sword_4f.png', 4), ('helm_2f.png', 2)], start=1):
        images.getCellByPosition(0, r).Value = r - 1
        images.getCellByPosition(1, r).String = name
        images.getCellByPosition(2, r).Value = frames
        images.getCellByPosition(3, r).Value = 32 * frames
        images.getCellByPosition(4, r).Value = 40
    names = doc.NamedRanges
    names.addNewByName('ItemRow5', '$Items.$A$5:$T$5', CellAddress(0, 0, 0), 0)
    names.addNewByName('AllNo', '$Items.$A$2:$A$7', CellAddress(0, 0, 0), 0)
    for r, formula in enumerate(['=$Items.C4', '=SUM($Items.G2:G7)', '=INDEX(ItemRow5;1;3)',
                                 '=$Items.A5*2', '=COUNTA(AllNo)', '=$Items.M6+1']):
        refs.getCellByPosition(0, r).Formula = formula
    refs.getCellRangeByName('C1:C3').setArrayFormula('=$Items.A3:A5*1')
    return doc


def main():
    profile = tempfile.mkdtemp(prefix='velmora-make-rows-')
    office, desktop = connect(profile, 'velmora-make-rows-%d' % os.getpid())
    try:
        doc = build(desktop)
        for name, filter_name in [('rows.ods', 'calc8'), ('rows.xls', 'MS Excel 97'),
                                  ('rows.xlsx', 'Calc MS Excel 2007 XML')]:
            doc.storeToURL(uno.systemPathToFileUrl(os.path.join(OUT, name)),
                           (prop('FilterName', filter_name),))
        doc.close(True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(30)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == '__main__':
    main()
