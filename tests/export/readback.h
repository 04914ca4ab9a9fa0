/*
 * Turns an exported file back into plain rows of texts so that tests can compare it with the table
 * that went in. readBack runs a python program, held here as a string, which parses the file by
 * its kind and prints the rows as JSON; Qt then parses that output into string lists. pdfText
 * takes a simpler path and returns the text of a PDF as one string. Both start outside programs,
 * so python3 and pdftotext must be installed where the tests run.
 */
#pragma once

// Reads an exported table back with readers that share nothing with the exporters: python3's
// csv, json, xml.etree, html.parser and zipfile modules, and pdftotext.

#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace kolvane::test {

// The python program: prints the table as a JSON array of rows of texts, the header row first.
inline QString readBackScript()
{
    // Each branch fills rows with texts. The JSON branch reads objects as lists of pairs, which
    // keeps the field order and repeated names. In xlsx sheets column letters are read as a number
    // in base 26: "AB" is 1 * 26 + 2 = 28. A sheet may leave out cells, so rows are padded with ''
    // up to the widest one. Numbers there are parsed as floats, and text() prints 3.0 as "3".
    // json.dumps escapes non-ASCII characters, so the result does not depend on python's output
    // encoding.
    return QStringLiteral(R"PY(
import csv, json, sys, zipfile, re
import xml.etree.ElementTree as ET
from html.parser import HTMLParser
kind, path = sys.argv[1], sys.argv[2]
def text(v):
    if v is None: return ''
    if isinstance(v, bool): return str(v)
    if isinstance(v, float) and v.is_integer(): return str(int(v))
    return str(v)
rows = []
if kind.startswith('csv'):
    delim = kind[3:] or ','
    with open(path, newline='', encoding='utf-8') as f:
        rows = [r for r in csv.reader(f, delimiter=delim, strict=True)]
elif kind == 'json':
    with open(path, encoding='utf-8') as f:
        data = json.load(f, object_pairs_hook=lambda pairs: pairs)
    if data: rows.append([k for k, _ in data[0]])
    for obj in data: rows.append([text(v) for _, v in obj])
elif kind == 'xml':
    root = ET.parse(path).getroot()
    names = [f.get('name') for f in root.find('fields')]
    rows.append(names)
    for rec in root.findall('record'):
        values = {v.get('field'): v.text or '' for v in rec}
        rows.append([values.get(n, '') for n in names])
elif kind == 'html':
    class P(HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True); self.rows = []; self.cell = None
        def handle_starttag(self, tag, attrs):
            if tag == 'tr': self.rows.append([])
            if tag in ('td', 'th'): self.cell = ''
        def handle_endtag(self, tag):
            if tag in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None
        def handle_data(self, data):
            if self.cell is not None: self.cell += data
    p = P()
    with open(path, encoding='utf-8') as f: p.feed(f.read())
    rows = p.rows
elif kind == 'xlsx':
    ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
    with zipfile.ZipFile(path) as z:
        shared = []
        if 'xl/sharedStrings.xml' in z.namelist():
            for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
                shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
        sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
    width = 0
    parsed = []
    for row in sheet.iter('{%s}row' % ns['m']):
        cells = {}
        for c in row.findall('m:c', ns):
            col = 0
            for ch in re.match('[A-Z]+', c.get('r')).group(0): col = col * 26 + ord(ch) - 64
            t = c.get('t')
            if t == 'inlineStr':
                v = ''.join(x.text or '' for x in c.iter('{%s}t' % ns['m']))
            elif t == 's':
                v = shared[int(c.find('m:v', ns).text)]
            else:
                v = text(float(c.find('m:v', ns).text))
            # Spreadsheet text escapes control characters as _xHHHH_, as Excel reads them.
            cells[col] = re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), v)
            width = max(width, col)
        parsed.append(cells)
    rows = [[cells.get(i, '') for i in range(1, width + 1)] for cells in parsed]
print(json.dumps(rows))
)PY");
}

// The table of an exported file as rows of texts ("csv", "csv;" for another separator, "json",
// "xml", "html", "xlsx"); empty with a failure message when the reader refuses the file.
inline QList<QStringList> readBack(const QString &kind, const QString &path, QString *failure = nullptr)
{
    // With -c the program text is not part of the arguments the script sees as its own:
    // sys.argv[1] is the kind and sys.argv[2] the path.
    const RunResult r = runProgram(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral("-c"), readBackScript(), kind, path});
    QList<QStringList> rows;
    // An uncaught python exception, such as a parse error, ends the program with a non-zero code
    // and its traceback on stderr. An empty result alone can also mean an empty table, so pass
    // failure to tell the two apart.
    if (r.exitCode != 0) {
        if (failure)
            *failure = QString::fromUtf8(r.err);
        return rows;
    }
    for (const QJsonValue &row : QJsonDocument::fromJson(r.out).array()) {
        QStringList cells;
        // toString() gives an empty string for a value that is not a JSON string, so a null cell
        // reads as an empty one.
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// The text of a PDF as pdftotext reads it.
inline QString pdfText(const QString &path)
{
    // The final "-" makes pdftotext write to standard output instead of a file next to the PDF.
    const RunResult r = runProgram(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // A failed run returns an empty string, which looks the same as a PDF without text.
    return r.exitCode == 0 ? QString::fromUtf8(r.out) : QString();
}

} // namespace kolvane::test
