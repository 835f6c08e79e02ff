// The sample plan of "Wczytaj przykład": kitchen cabinets on oak chipboard.
import type { Edges, PartDef, Shape, SheetStock } from './model'

export const DEMO_NAME = 'Przykład: szafki kuchenne'

const e = (letters: string): Edges => ({
  L: letters.includes('L') ? 1 : 0,
  P: letters.includes('P') ? 1 : 0,
  G: letters.includes('G') ? 1 : 0,
  D: letters.includes('D') ? 1 : 0,
})

export const DEMO_STOCK: Omit<SheetStock, 'id'>[] = [
  {
    name: 'Płyta wiórowa dąb 18',
    w: 2800,
    h: 2070,
    mat: 'wood',
    price: 38,
    qty: 3,
    grain: 'x',
    source: null,
    typeId: null,
    typeName: null,
  },
  {
    name: 'Resztka #142',
    w: 1120,
    h: 640,
    mat: 'wood',
    price: 38,
    qty: 1,
    grain: 'x',
    source: null,
    typeId: null,
    typeName: null,
  },
]

export const DEMO_PARTS: Omit<PartDef, 'id' | 'color'>[] = (
  [
    ['Bok szafki', 'rect', 720, 560, 6, 0, 'GD'],
    ['Wieniec', 'rect', 564, 560, 6, 1, 'G'],
    ['Front', 'rect', 396, 716, 8, 0, 'LPGD'],
    ['Półka', 'rect', 560, 540, 10, 1, 'G'],
    ['Plecy', 'rect', 760, 580, 4, 1, ''],
    ['Cokół', 'rect', 2400, 100, 2, 0, 'G'],
    ['Blat okrągły', 'circle', 700, 700, 2, 1, ''],
    ['Blat narożny', 'L', 1200, 900, 1, 0, ''],
  ] as [string, Shape, number, number, number, 0 | 1, string][]
).map(([name, shape, w, h, qty, rot, edges]) => ({ name, shape, w, h, qty, rot, edges: e(edges) }))
