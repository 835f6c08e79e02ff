import { describe, expect, it } from 'vitest'
import { csvCell, fileBase, labelsCsv, layoutCsv, parsePartsCsv } from './csv'
import type { SheetLayout } from './model'

describe('parts CSV import', () => {
  it.each([
    ['Bok;720;560;6;0;GD', { name: 'Bok', w: 720, h: 560, qty: 6, rot: 0, edges: { L: 0, P: 0, G: 1, D: 1 } }],
    ['Półka,560,540', { name: 'Półka', w: 560, h: 540, qty: 1, rot: 1 }],
    // A decimal comma inside a ;-separated line is a decimal comma, not a field break.
    ['Blat;12,5;600', { name: 'Blat', w: 12.5, h: 600, qty: 1 }],
    ['Listwa\t1200,5\t80,25\t3\t1\tlpgd', { w: 1200.5, h: 80.25, qty: 3, rot: 1, edges: { L: 1, P: 1, G: 1, D: 1 } }],
    ['Zero;0;0;0', { w: 600, h: 400, qty: 1 }],
    ['Ułamek;100;100;2.5', { qty: 3 }],
  ])('%s', (line, expected) => {
    const { rows, refused } = parsePartsCsv(line)
    expect(refused).toEqual([])
    expect(rows).toHaveLength(1)
    expect(rows[0]).toMatchObject(expected)
  })

  it('skips headers and blank lines, refuses sizes and quantities out of range by line number', () => {
    const text = 'nazwa;szer;wys;ilość\n\nA;100;100;1\nB;-600;100\nC;100;100;10000000\nD;2000000000;1'
    const { rows, refused } = parsePartsCsv(text)
    expect(rows.map((r) => r.name)).toEqual(['A'])
    expect(refused).toEqual([4, 5, 6])
  })
})

const sheet = (over: Partial<SheetLayout['parts'][number]>): SheetLayout =>
  ({
    n: 1,
    name: 'Płyta; "dąb"',
    parts: [
      {
        pid: 1,
        name: 'Bok',
        shape: 'rect',
        w: 720,
        h: 560,
        rot: 0,
        color: '#fff',
        edges: { L: 0, P: 0, G: 1, D: 1 },
        inst: 1,
        x: 10,
        y: 10,
        rotated: false,
        ...over,
      },
    ],
  }) as unknown as SheetLayout

describe('CSV export', () => {
  it('quotes separators, quotes and line breaks and defuses formulas', () => {
    expect(csvCell('zwykły')).toBe('zwykły')
    expect(csvCell('a;b')).toBe('"a;b"')
    expect(csvCell('12" x')).toBe('"12"" x"')
    expect(csvCell('dwie\nlinie')).toBe('"dwie\nlinie"')
    expect(csvCell('=HYPERLINK("http://x")')).toBe('"\'=HYPERLINK(""http://x"")"')
    expect(csvCell('@SUM(A1)')).toBe('"\'@SUM(A1)"')
    expect(csvCell(-5)).toBe('-5')
  })

  it('writes one row per placed piece that splits back into its twelve columns', () => {
    const text = layoutCsv([sheet({ name: '-2+3' })])
    const [header, row] = text.trimEnd().split('\n')
    expect(header).toBe('plyta;nazwa_plyty;element;szt;x;y;szer;wys;obrot;obrzeze;ksztalt;obrys')
    expect(row).toBe('1;"Płyta; ""dąb""";"\'-2+3";1;10;10;720;560;0;GD;rect;')
  })

  it('labels carry the code prefix of the file base', () => {
    expect(labelsCsv([sheet({})], fileBase('ab')).split('\n')[1]).toBe('Bok #1;Bok;720x560;P1;"Płyta; ""dąb""";AB-1-1')
    expect(labelsCsv([sheet({})], fileBase('')).split('\n')[1]).toMatch(/;PROJ-1-1$/)
    expect(fileBase('../../etc/passwd')).toBe('etcpasswd')
  })
})
