const d = require('./common.json');
const longName = "Long English name ".repeat(30).slice(0, 391);
const which = process.argv[2], out = process.argv[3];
if (which === 'sheetjs') {
  const XLSX = require('xlsx');
  const rows = [d.captions];
  d.rows.forEach((row, i) => {
    const r = row.slice(0, 20); if (i === 1) r[2] = longName;
    r.push(new Date(row[20] + (row[20].length === 10 ? 'T00:00:00Z' : 'Z'))); r.push(null); r.push(row[21]); rows.push(r);
  });
  const ws = XLSX.utils.aoa_to_sheet(rows, {cellDates: false});
  d.rows.forEach((row, i) => { ws['V' + (i + 2)] = {t: 'n', f: `G${i+2}+H${i+2}`, v: row[6] + row[7]}; });
  ws['!ref'] = 'A1:W' + (d.rows.length + 1);
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, ws, 'Items');
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(d.images), 'Images');
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['Notes']]), 'Notes');
  XLSX.writeFile(wb, out, {compression: true});
} else {
  const ExcelJS = require('exceljs');
  const wb = new ExcelJS.Workbook();
  const items = wb.addWorksheet('Items'), images = wb.addWorksheet('Images'); wb.addWorksheet('Notes');
  items.addRow(d.captions).font = {bold: true};
  d.rows.forEach((row, i) => {
    const r = row.slice(0, 20); if (i === 1) r[2] = longName;
    if (r[19] === 'RICH') r[19] = {richText: [{text: 'RI'}, {font: {color: {argb: 'FFFF0000'}}, text: 'CH'}]};
    r.push(new Date(row[20] + (row[20].length === 10 ? 'T00:00:00Z' : 'Z')));
    r.push({formula: `G${i+2}+H${i+2}`, result: row[6] + row[7]});
    r.push(row[21]);
    const added = items.addRow(r);
    added.getCell(7).fill = {type: 'pattern', pattern: 'solid', fgColor: {argb: 'FFFFFF00'}};
    added.getCell(21).numFmt = 'yyyy-mm-dd';
  });
  d.images.forEach(r => images.addRow(r));
  wb.xlsx.writeFile(out).then(() => {});
}
