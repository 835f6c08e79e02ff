// @vitest-environment node
// The engine against the real kernel (the WebAssembly module built from engine/).
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { beforeAll, describe, expect, it } from 'vitest'
import { loadNest, type NestKernel } from '../nest/nest'
import { createCutePlanEngine, type CutePlanEngine } from './engine'
import { parseProject } from './project'

let kernel: NestKernel
beforeAll(async () => {
  kernel = await loadNest(readFileSync(fileURLToPath(new URL('../nest/kelvane-nest.wasm', import.meta.url))))
})

function make() {
  const notices: string[] = []
  const engine = createCutePlanEngine({
    finalize: (req) => kernel.finalize(req),
    pack: async (req) => kernel.pack(req),
    notify: (key, params) =>
      notices.push(params && Object.keys(params).length ? `${key} ${JSON.stringify(params)}` : key),
  })
  return { engine, notices }
}

const summaryText = (e: CutePlanEngine) => {
  const s = e.summary.value
  return `${s.sheets} płyt · ${s.placed}/${s.total} elem. · odpad ${s.waste === null ? '—' : `${s.waste}%`}`
}

describe('packing the sample plan on the kernel', () => {
  it.each([
    ['guillotine', '3 płyt · 37/39 elem. · odpad 25.5%', 'notice.packed-unfit {"n":2}'],
    ['maxrects-baf', '3 płyt · 39/39 elem. · odpad 22.8%', 'notice.packed {"k":3}'],
    ['maxrects-blsf', '4 płyt · 39/39 elem. · odpad 25.8%', 'notice.packed {"k":4}'],
  ] as const)('%s gives the figures of the sample', async (method, summary, notice) => {
    const { engine, notices } = make()
    engine.settings.value.strategy = method
    await engine.loadDemo()
    expect(summaryText(engine)).toBe(summary)
    expect(notices.at(-1)).toBe(notice)
  })

  it('guillotine: costs, edge banding, unplaced pieces and remnants as computed', async () => {
    const { engine } = make()
    await engine.loadDemo()
    expect(engine.totals.value.cost.toFixed(2)).toBe('660.74')
    expect(engine.edgeCost.value.toFixed(2)).toBe('159.37')
    expect((engine.totals.value.edge / 1000).toFixed(1)).toBe('35.4')
    expect(engine.totalCost.value.toFixed(2)).toBe('820.12')
    expect(engine.unfitSummary.value).toEqual([{ name: 'Cokół', count: 2 }])
    expect(engine.pendingRemnants.value).toHaveLength(9)
    expect(engine.sheets.value.map((s) => s.parts.length)).toEqual([10, 12, 15])
    expect(engine.view.value).toBe('sheet')
  })

  it('refuses to pack without stock or parts, changing nothing', async () => {
    const { engine, notices } = make()
    await engine.runPacking()
    engine.addStockFromForm()
    await engine.runPacking()
    expect(notices).toContain('notice.add-sheet-first')
    expect(notices).toContain('notice.add-parts-first')
    expect(engine.sheets.value).toEqual([])
  })
})

type Step = (e: CutePlanEngine) => unknown

// One 1000 × 500 sheet without trim, kerf 3, two pieces of 300 × 200 side by side.
const smallPlan: Step = (e) => {
  Object.assign(e.settings.value, { trim: 0, kerf: 3 })
  Object.assign(e.sheetForm.value, { w: 1000, h: 500 })
  e.addStockFromForm()
  e.addPart('rect')
  Object.assign(e.parts.value[0], { w: 300, h: 200, qty: 2, rot: 0 })
}
interface Case {
  name: string
  steps: Step[]
  expect: (e: CutePlanEngine) => void
}

const cases: Case[] = [
  {
    name: 'add stock and a part, undo both, redo one',
    steps: [
      (e) => e.addStockFromForm(),
      (e) => e.addPartAndEdit('rect'),
      (e) => e.undo(),
      (e) => e.undo(),
      (e) => e.redo(),
    ],
    expect: (e) => {
      expect(e.stock.value.map((s) => s.name)).toEqual(['Płyta 1'])
      expect(e.parts.value).toHaveLength(0)
      expect(e.canRedo.value).toBe(true)
    },
  },
  {
    name: 'a circle follows its width; "Gotowe" without a change records nothing',
    steps: [
      (e) => e.addPartAndEdit('circle'),
      (e) => {
        e.parts.value[0].w = 500
        e.syncCircleHeight(e.parts.value[0])
      },
      (e) => e.finishEditPart(),
      (e) => e.finishEditPart(),
      (e) => e.undo(),
    ],
    expect: (e) => {
      expect(e.parts.value[0]).toMatchObject({ shape: 'circle', w: 600, h: 600, name: 'Koło' })
    },
  },
  {
    name: 'sizes and quantities typed out of range are brought back into bounds',
    steps: [
      (e) => e.addPartAndEdit('rect'),
      (e) => {
        Object.assign(e.parts.value[0], { w: -600, h: Number.NaN, qty: 1e9 })
      },
      (e) => e.finishEditPart(),
    ],
    expect: (e) => expect(e.parts.value[0]).toMatchObject({ w: 600, h: 400, qty: 100000 }),
  },
  {
    name: 'removing a stock entry drops its sheets and clamps the active sheet',
    steps: [(e) => e.loadDemo(), (e) => e.selectSheet(2), (e) => e.removeStock(e.stock.value[0].id)],
    expect: (e) => {
      expect(e.sheets.value).toEqual([])
      expect(e.activeIndex.value).toBe(0)
      expect(e.activeSheet.value).toBeNull()
    },
  },
  {
    name: 'an empty sheet never reuses a number',
    steps: [
      (e) => e.loadDemo(),
      (e) => {
        // Sheets 1..3 of the first entry; take sheet 2 away by hand, then add one.
        e.sheets.value = [e.sheets.value[0], e.sheets.value[2]]
      },
      (e) => e.addEmptySheet(),
    ],
    expect: (e) => expect(e.sheets.value.map((s) => s.n)).toEqual([1, 3, 4]),
  },
  {
    name: 'moving a piece onto free space marks the sheet manual; undo restores the cut sequence',
    steps: [smallPlan, (e) => e.runPacking(), (e) => expect(e.movePart(0, 500, 250)).toBe(true)],
    expect: (e) => {
      const s = e.activeSheet.value!
      expect(s).toMatchObject({ manual: true, cuts: [], rem: [] })
      expect(s.parts[0]).toMatchObject({ x: 500, y: 250 })
      e.undo()
      expect(e.activeSheet.value!.manual).toBe(false)
      expect(e.activeSheet.value!.cuts.length).toBeGreaterThan(0)
    },
  },
  {
    // The packed state is serialised after the first frame; an undo before then still sees it.
    name: 'undo right after packing returns to the unpacked plan, redo brings the layout back',
    steps: [smallPlan, (e) => e.runPacking(), (e) => expect(e.canUndo.value).toBe(true), (e) => e.undo()],
    expect: (e) => {
      expect(e.sheets.value).toEqual([])
      expect(e.canRedo.value).toBe(true)
      e.redo()
      expect(e.sheets.value.length).toBeGreaterThan(0)
      expect(e.summary.value.placed).toBe(e.summary.value.total)
    },
  },
  {
    name: 'a move or a turn onto another piece (closer than one kerf) is refused',
    steps: [
      smallPlan,
      (e) => e.runPacking(),
      (e) => {
        const [a, b] = e.activeSheet.value!.parts
        expect(e.movePart(1, a.x - b.x + 100, a.y - b.y)).toBe(false)
        expect(e.movePart(1, a.x + a.w + 1 - b.x, a.y - b.y)).toBe(false) // 1 mm gap, kerf 3
        e.selectedPart.value = 0
        e.rotateSelected()
      },
    ],
    expect: (e) => {
      expect(e.activeSheet.value!.manual).toBe(false)
      expect(e.activeSheet.value!.parts[0]).toMatchObject({ x: 0, y: 0, rotated: false })
    },
  },
  {
    name: 'deleting a selected piece keeps it off the unplaced list and recomputes the figures',
    steps: [
      (e) => e.loadDemo(),
      (e) => e.selectSheet(0),
      (e) => {
        e.selectedPart.value = 0
        e.deleteSelected()
      },
    ],
    expect: (e) => {
      expect(e.activeSheet.value!.parts).toHaveLength(9)
      expect(e.unfit.value).toHaveLength(2)
      expect(e.summary.value.placed).toBe(36)
      expect(e.selectedPart.value).toBeNull()
    },
  },
  {
    name: 'removing a part takes its pieces off every sheet and the unplaced list',
    steps: [(e) => e.loadDemo(), (e) => e.removePart(e.parts.value.find((p) => p.name === 'Cokół')!.id)],
    expect: (e) => {
      expect(e.unfit.value).toEqual([])
      expect(e.summary.value.total).toBe(37)
    },
  },
]

describe('operation sequences', () => {
  it.each(cases)('$name', async ({ steps, expect: check }) => {
    const { engine } = make()
    for (const step of steps) await step(engine)
    check(engine)
  })

  it('keeps 50 states: after 51 recorded operations undo reaches back 49 steps', () => {
    const { engine } = make()
    engine.addStockFromForm()
    for (let i = 0; i < 50; i++) engine.duplicateStock(engine.stock.value[0].id)
    let steps = 0
    while (engine.canUndo.value) {
      engine.undo()
      steps++
    }
    expect(steps).toBe(49)
  })
})

describe('project files', () => {
  it('a packed plan survives the file round trip with the same figures', async () => {
    const { engine } = make()
    await engine.loadDemo()
    const file = engine.exportJson()
    const other = make().engine
    expect(other.loadProject(file.text)).toBe(true)
    expect(other.summary.value).toEqual(engine.summary.value)
    expect(other.totalCost.value).toBe(engine.totalCost.value)
    expect(JSON.parse(other.exportJson().text)).toEqual(JSON.parse(file.text))
    // New ids continue after the highest one.
    other.addPartAndEdit('rect')
    expect(other.parts.value.at(-1)!.id).toBe(
      Math.max(...engine.parts.value.map((p) => p.id), ...engine.stock.value.map((s) => s.id)) + 1,
    )
  })

  it('an invalid file changes nothing', async () => {
    const { engine, notices } = make()
    await engine.loadDemo()
    const before = engine.exportJson().text
    const doc = JSON.parse(before)
    doc.sheets = 5
    expect(engine.loadProject(JSON.stringify(doc))).toBe(false)
    expect(engine.loadProject('{not json')).toBe(false)
    expect(engine.exportJson().text).toBe(before)
    expect(notices.at(-1)).toMatch(/^notice.invalid-json/)
  })
})

describe('a hostile stored plan is refused before it reaches the drawing', () => {
  const good = () => ({
    name: 'x',
    stock: [{ id: 1, name: 'P', w: 1000, h: 500, mat: 'wood', price: 10, qty: 1, grain: 'x' }],
    parts: [{ id: 2, shape: 'rect', name: 'A', w: 100, h: 100, qty: 1, rot: 1, edges: { G: 1 }, color: '#5b8def' }],
    sheets: [
      {
        n: 1,
        stockId: 1,
        name: 'P',
        W: 1000,
        H: 500,
        mat: 'wood',
        price: 10,
        grain: 'x',
        kerf: 3,
        trim: 0,
        free: [],
        shelves: [],
        parts: [
          {
            pid: 2,
            name: 'A',
            shape: 'rect',
            w: 100,
            h: 100,
            rot: 1,
            color: '#abc',
            edges: {},
            inst: 1,
            x: 0,
            y: 0,
            rotated: false,
          },
        ],
        cuts: [],
        manual: false,
      },
    ],
  })
  type Doc = ReturnType<typeof good>
  it.each<[string, (d: Doc) => void, string]>([
    ['script in a part colour', (d) => (d.parts[0].color = 'red" onload="alert(1)'), 'parts[0].color'],
    ['markup in a placed colour', (d) => (d.sheets[0].parts[0].color = '</style><script>'), 'sheets[0].parts[0].color'],
    ['NaN size written as text', (d) => ((d.sheets[0] as Record<string, unknown>).W = 'NaN'), 'sheets[0].W'],
    ['a negative part size', (d) => (d.parts[0].w = -600), 'parts[0].w'],
    ['an infinite quantity', (d) => (d.parts[0].qty = 12345.5), 'parts[0].qty'],
    ['an unknown material kind', (d) => (d.stock[0].mat = 'wood" x="'), 'stock[0].mat'],
    ['an unknown shape', (d) => (d.parts[0].shape = 'img'), 'parts[0].shape'],
    ['a repeated sheet number', (d) => d.sheets.push({ ...d.sheets[0] }), 'sheets.n'],
    [
      'a number in the name slot of a sheet',
      (d) => ((d.sheets[0] as Record<string, unknown>).name = { toString: 1 }),
      'sheets[0].name',
    ],
  ])('%s', (_label, spoil, path) => {
    const doc = good()
    expect(() => parseProject(JSON.stringify(doc))).not.toThrow()
    spoil(doc)
    expect(() => parseProject(JSON.stringify(doc).replace('12345.5', '1e400'))).toThrow(path)
  })
})
