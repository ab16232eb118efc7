#!/usr/bin/python3
"""Writes the small item workbooks of the row-operation tests, one per writer: XlsxWriter and
openpyxl here, exceljs and SheetJS through make_rows_fixtures.js (node, with both packages from
the npm registry), and LibreOffice's by converting XlsxWriter's. Each holds what a row delete
used to damage: formulas right of the items and in an item field, a memo in a column without a
caption, a comment, a row's fill, a hidden row, a merged note, rich text, 0.3000000000000001, a
table past column Z, an array formula, names, print areas, a conditional format, a validation, a
hyperlink, an autofilter, and a second sheet that refers to the items.

    /usr/bin/python3 make_rows_fixtures.py        (in this folder; needs python3-openpyxl,
                                                   python3-xlsxwriter, node, soffice)
"""
import json, os, shutil, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CAPTIONS = ['No', 'NameK', 'NameE', 'Part', 'Type', 'ImgIdx', 'Atk', 'Def', 'Matk', 'Mdef', 'HP',
            'AtkSpd', 'Weight', 'MoveSpd', 'Range', 'AtkType', 'MoveType', 'CoolTime', 'Mana',
            'Magic', 'Atk+Def', 'Share', 'Note']
PARTS = ['WEAPON', 'ARMOR', 'RING']


def items():
    rows = []
    for k in range(8):
        r = k + 2
        rows.append([1000 + k, '품목 %d' % k, 'Item %d' % k, PARTS[k % 3], '무기', k,
                     10 + k * 7, 5 + k, 1, 2, 100 + k, 3, 4 + k, 5, 6, '단검', 'LAND',
                     ('=M%d*2' % r, (4 + k) * 2), 7, 'FIRE'])
    return rows


SPEC = {
    'captions': CAPTIONS,
    'items': items(),
    'share': {'V3': 0.3000000000000001, 'V4': 2.5},
    'memo': {'X4': 'memo four', 'X8': 'memo eight'},
    'merged': ['W5:W6', 'merged note'],
    'comments': {'C6': 'comment on six', 'B8': 'comment on eight'},
    'hidden': 7,
    'height': [3, 30],
    'fill': 4,
    'rich': 'B5',
    'table': ['Z1:AA9', 'Keys', ['Key', 'Val']],
    'array': ['Y10:Y11', 'G2:G3*2', [20, 34]],
    'notes': [['ref', '=Items!C7', 'Item 5'], ['sum', '=SUM(Items!G2:G9)', 276],
              ['name', '=INDEX(ItemRow7,1,2)', '품목 5'], ['gone', '=Items!A6', 1004],
              ['last', '=Items!$A$9', 1007]],
    'names': [['ItemRow7', 'Items!$A$7:$T$7']],
    'print_area': 'Items!$A$1:$X$9',
    'print_titles': 'Items!$1:$1',
    'cf': ['G2:G9', '$G2>50'],
    'dv': ['D2:D9', '"WEAPON,ARMOR,RING"'],
    'link': ['C3', 'https://example.com/item3'],
    'autofilter': 'A1:T9',
}


def col(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n


def split(ref):
    i = 0
    while ref[i].isalpha():
        i += 1
    return int(ref[i:]) - 1, col(ref[:i]) - 1


def xlsxwriter_book(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet('Items')
    notes = wb.add_worksheet('Notes')
    bold = wb.add_format({'bold': True})
    fill = wb.add_format({'bg_color': '#FFFF00'})
    red = wb.add_format({'font_color': '#FF0000'})
    ws.write_row(0, 0, SPEC['captions'], bold)
    for k, row in enumerate(SPEC['items']):
        r = k + 1
        f = fill if r + 1 == SPEC['fill'] else None
        for c, v in enumerate(row):
            if isinstance(v, tuple):
                ws.write_formula(r, c, v[0], f, v[1])
            else:
                ws.write(r, c, v, f)
        ws.write_formula(r, 20, '=G%d+H%d' % (r + 1, r + 1), f, row[6] + row[7])
    ws.set_row(SPEC['fill'] - 1, None, fill)
    ws.set_row(SPEC['hidden'] - 1, None, None, {'hidden': True})
    ws.set_row(SPEC['height'][0] - 1, SPEC['height'][1])
    for ref, v in SPEC['share'].items():
        ws.write_number(*split(ref), v)
    for ref, v in SPEC['memo'].items():
        ws.write_string(*split(ref), v)
    first, last = SPEC['merged'][0].split(':')
    ws.merge_range(*split(first), *split(last), SPEC['merged'][1])
    for ref, text in SPEC['comments'].items():
        ws.write_comment(ref, text, {'author': 'designer'})
    rr, rc = split(SPEC['rich'])
    ws.write_rich_string(rr, rc, '품목 ', red, '셋')
    ref, name, columns = SPEC['table']
    data = [[k, 'v%d' % k] for k in range(8)]
    ws.add_table(ref, {'name': name, 'columns': [{'header': c} for c in columns], 'data': data,
                       'autofilter': False})
    ref, formula, values = SPEC['array']
    ws.write_array_formula(ref, '{=%s}' % formula, None, values[0])
    ws.conditional_format(SPEC['cf'][0], {'type': 'formula', 'criteria': '=' + SPEC['cf'][1],
                                          'format': red})
    ws.data_validation(SPEC['dv'][0], {'validate': 'list', 'source': PARTS})
    ws.write_url(SPEC['link'][0], SPEC['link'][1], string='Item 1')
    ws.autofilter(SPEC['autofilter'])
    for name, formula in SPEC['names']:
        wb.define_name(name, '=' + formula)
    ws.print_area('A1:X9')
    ws.repeat_rows(0)
    for r, (caption, formula, value) in enumerate(SPEC['notes']):
        notes.write_string(r, 0, caption)
        notes.write_formula(r, 1, formula, None, value)
    # A chart over the items and a picture anchored beside them (XlsxWriter's only).
    chart = wb.add_chart({'type': 'column'})
    chart.add_series({'name': '=Items!$G$1', 'categories': '=Items!$A$2:$A$9',
                      'values': '=Items!$G$2:$G$9'})
    ws.insert_chart('AC2', chart)
    ws.insert_image('AC20', os.path.join(HERE, '..', '..', 'check', 'Data', 'Picture',
                                         'Equipment', 'ring.png'))
    wb.close()


def openpyxl_book(path):
    import openpyxl
    from openpyxl.comments import Comment
    from openpyxl.formatting.rule import FormulaRule
    from openpyxl.styles import Font, PatternFill
    from openpyxl.workbook.defined_name import DefinedName
    from openpyxl.worksheet.datavalidation import DataValidation
    from openpyxl.worksheet.table import Table
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'Items'
    notes = wb.create_sheet('Notes')
    fill = PatternFill('solid', fgColor='FFFF00')
    ws.append(SPEC['captions'])
    for c in ws[1]:
        c.font = Font(bold=True)
    for k, row in enumerate(SPEC['items']):
        r = k + 2
        ws.append([v[0] if isinstance(v, tuple) else v for v in row] + ['=G%d+H%d' % (r, r)])
    for c in ws[SPEC['fill']]:
        c.fill = fill
    ws.row_dimensions[SPEC['fill']].fill = fill
    ws.row_dimensions[SPEC['hidden']].hidden = True
    ws.row_dimensions[SPEC['height'][0]].height = SPEC['height'][1]
    for ref, v in {**SPEC['share'], **SPEC['memo']}.items():
        ws[ref] = v
    ws[SPEC['merged'][0].split(':')[0]] = SPEC['merged'][1]
    ws.merge_cells(SPEC['merged'][0])
    for ref, text in SPEC['comments'].items():
        ws[ref].comment = Comment(text, 'designer')
    ref, name, columns = SPEC['table']
    ws['Z1'], ws['AA1'] = columns
    for k in range(8):
        ws.cell(k + 2, 26, k)
        ws.cell(k + 2, 27, 'v%d' % k)
    ws.add_table(Table(displayName=name, ref=ref))
    ref, formula, values = SPEC['array']
    ws[ref.split(':')[0]] = '=' + formula
    ws.formula_attributes[ref.split(':')[0]] = {'t': 'array', 'ref': ref}
    ws.conditional_formatting.add(SPEC['cf'][0], FormulaRule(formula=[SPEC['cf'][1]],
                                                             font=Font(color='FF0000')))
    dv = DataValidation(type='list', formula1=SPEC['dv'][1])
    dv.add(SPEC['dv'][0])
    ws.add_data_validation(dv)
    ws[SPEC['link'][0]].hyperlink = SPEC['link'][1]
    ws.auto_filter.ref = SPEC['autofilter']
    for name, formula in SPEC['names']:
        wb.defined_names.append(DefinedName(name, attr_text=formula))
    ws.print_area = 'A1:X9'
    ws.print_title_rows = '1:1'
    for r, (caption, formula, value) in enumerate(SPEC['notes'], 1):
        notes.cell(r, 1, caption)
        notes.cell(r, 2, formula)
    wb.save(path)


def main():
    with open(os.path.join(HERE, 'rows.json'), 'w', encoding='utf-8') as f:
        json.dump(SPEC, f, ensure_ascii=False, indent=1)
    xlsxwriter_book(os.path.join(HERE, 'xlsxwriter.xlsx'))
    openpyxl_book(os.path.join(HERE, 'openpyxl.xlsx'))
    for which in ('exceljs', 'sheetjs'):
        subprocess.run(['node', os.path.join(HERE, 'make_rows_fixtures.js'), which,
                        os.path.join(HERE, which + '.xlsx')], check=True)
    work = tempfile.mkdtemp(prefix='velmora-rows-')
    try:
        subprocess.run(['soffice', '--headless', '--norestore',
                        '-env:UserInstallation=file://' + os.path.join(work, 'profile'),
                        '--convert-to', 'xlsx:Calc MS Excel 2007 XML', '--outdir', work,
                        os.path.join(HERE, 'xlsxwriter.xlsx')], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(work, 'xlsxwriter.xlsx'), os.path.join(HERE, 'libreoffice.xlsx'))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
