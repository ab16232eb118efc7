import json, datetime, sys, xlsxwriter
d = json.load(open('common.json'))
long_name = ("Long English name " * 30)[:391]
wb = xlsxwriter.Workbook(sys.argv[1])
items = wb.add_worksheet('Items'); images = wb.add_worksheet('Images'); wb.add_worksheet('Notes')
bold = wb.add_format({'bold': True}); fill = wb.add_format({'bg_color': '#FFFF00'})
datef = wb.add_format({'num_format': 'yyyy-mm-dd'}); red = wb.add_format({'color': 'red'})
for c, t in enumerate(d['captions']): items.write_string(0, c, t, bold)
for r, row in enumerate(d['rows'], start=1):
    for c, v in enumerate(row[:20]):
        if c == 2 and r == 2: v = long_name
        if c == 19 and v == "RICH": items.write_rich_string(r, c, 'RI', red, 'CH'); continue
        if isinstance(v, bool): items.write_boolean(r, c, v)
        elif isinstance(v, (int, float)): items.write_number(r, c, v, fill if c == 6 else None)
        else: items.write_string(r, c, v)
    items.write_datetime(r, 20, datetime.datetime.fromisoformat(row[20]), datef)
    items.write_formula(r, 21, '=G%d+H%d' % (r+1, r+1), None, row[6] + row[7])
    items.write_boolean(r, 22, row[21])
for r, row in enumerate(d['images']):
    for c, v in enumerate(row):
        (images.write_string if isinstance(v, str) else images.write_number)(r, c, v)
wb.close()
