import json, datetime, sys, openpyxl
from openpyxl.styles import Font, PatternFill
d = json.load(open('common.json'))
long_name = ("Long English name " * 30)[:391]
wb = openpyxl.Workbook(); items = wb.active; items.title = 'Items'
images = wb.create_sheet('Images'); wb.create_sheet('Notes')
items.append(d['captions'])
for c in items[1]: c.font = Font(bold=True)
for r, row in enumerate(d['rows'], start=2):
    vals = list(row[:20])
    if r == 3: vals[2] = long_name
    vals.append(datetime.datetime.fromisoformat(row[20]))
    vals.append('=G%d+H%d' % (r, r))
    vals.append(row[21])
    items.append(vals)
    items.cell(r, 7).fill = PatternFill('solid', fgColor='FFFF00')
    items.cell(r, 21).number_format = 'yyyy-mm-dd'
for row in d['images']: images.append(row)
wb.save(sys.argv[1])
