// The cut plan engine of one editor view: the plan document, packing on the
// kernel, figures as the kernel computes them, manual corrections, history and
// files. Messages go out as catalog keys through `notify`.
import { computed, ref, shallowRef, triggerRef } from 'vue'
import type { FinalizeRequest, FinalizeResult, PackRequest, PackResult } from '../nest/nest.abi'
import { NestError } from '../nest/nest.abi'
import { layoutCsv, labelsCsv, parsePartsCsv, fileBase } from './csv'
import { DEMO_NAME, DEMO_PARTS, DEMO_STOCK } from './demo'
import { History } from './history'
import {
  BUILTIN_PRICE,
  LIMITS,
  PALETTE,
  defaultOptions,
  defaultPartName,
  defaultSettings,
  emptyLinks,
  noEdges,
  remnantKey,
  type CutPlanProject,
  type EdgeKey,
  type Grain,
  type MaterialKind,
  type PartDef,
  type PartInstance,
  type PlacedPart,
  type Remnant,
  type Shape,
  type SheetLayout,
  type SheetStock,
  type StockSource,
  type ViewMode,
} from './model'
import { ProjectError, parseProject } from './project'

export type NoticeKind = 'info' | 'success' | 'warning' | 'error'
export interface EngineDeps {
  /** Figures of sheets and of the plan (the kernel, synchronous). */
  finalize(req: FinalizeRequest): FinalizeResult
  /** A packing run (the kernel, in a worker). */
  pack(req: PackRequest): Promise<PackResult>
  notify(key: string, params?: Record<string, string | number>, kind?: NoticeKind): void
}

export interface SheetForm {
  name: string
  standard: string
  w: number
  h: number
  mat: MaterialKind
  materialKey: string
  price: number
  qty: number
  grain: Grain
  source: StockSource | null
  typeId: number | null
  typeName: string | null
}

export const defaultSheetForm = (): SheetForm => ({
  name: 'Płyta 1',
  standard: '2800x2070',
  w: 2800,
  h: 2070,
  mat: 'wood',
  materialKey: 'mat:wood',
  price: 38,
  qty: 1,
  grain: 'x',
  source: null,
  typeId: null,
  typeName: null,
})

export interface ExportFile {
  name: string
  type: string
  text: string
}

const EPS = 1e-6

/** A size from a form: finite and within the bounds, else the default. */
function boundedSize(v: unknown, fallback: number): number {
  const n = typeof v === 'number' ? v : Number(v)
  if (!Number.isFinite(n) || n <= 0) return fallback
  return Math.min(n, LIMITS.length)
}
function boundedQty(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v)
  if (!Number.isFinite(n) || n < 1) return 1
  return Math.min(Math.ceil(n), LIMITS.qtyPerEntry)
}

/** Whether two placed pieces come closer than one kerf (touching at exactly one kerf is fine). */
export function piecesClash(a: PlacedPart, b: PlacedPart, kerf: number): boolean {
  return (
    a.x < b.x + b.w + kerf - EPS &&
    b.x < a.x + a.w + kerf - EPS &&
    a.y < b.y + b.h + kerf - EPS &&
    b.y < a.y + a.h + kerf - EPS
  )
}

export function createCutePlanEngine(deps: EngineDeps) {
  const projectName = ref('Nowy projekt')
  const stock = ref<SheetStock[]>([])
  const parts = ref<PartDef[]>([])
  const sheets = shallowRef<SheetLayout[]>([])
  const unfit = shallowRef<PartInstance[]>([])
  const opt = ref(defaultOptions())
  const settings = ref(defaultSettings())
  const links = ref(emptyLinks())
  const exported = ref<Set<string>>(new Set())
  const figures = shallowRef<FinalizeResult | null>(null)
  const activeIndex = ref(0)
  const selectedPart = ref<number | null>(null)
  const view = ref<ViewMode>('all')
  const zoom = ref(1)
  const leftTab = ref<'sheets' | 'parts'>('sheets')
  const sheetForm = ref<SheetForm>(defaultSheetForm())
  const skuQuery = ref('')
  const csvInput = ref('')
  const editingPartId = ref<number | null>(null)
  const planId = ref<number | null>(null)
  const planVersion = ref<number | null>(null)
  const packing = ref(false)
  /** Bumped on every change of the document (autosave watches it). */
  const revision = ref(0)
  let uid = 1
  const history = new History()
  const historyState = ref(0) // re-evaluates canUndo/canRedo

  const touch = () => revision.value++

  // ---- figures ------------------------------------------------------------

  function recompute(list: SheetLayout[] = sheets.value): void {
    if (!list.length) {
      figures.value = null
      sheets.value = list
      return
    }
    const result = deps.finalize({
      minRemnant: settings.value.minRemnant,
      edgePrice: settings.value.edgePrice,
      sheets: list.map((s) => ({
        W: s.W,
        H: s.H,
        kerf: s.kerf,
        trim: s.trim,
        price: s.price,
        manual: s.manual,
        free: s.free,
        shelves: s.shelves,
        cuts: s.cuts,
        parts: s.parts,
      })),
    })
    list.forEach((s, i) => {
      const f = result.sheets[i]
      s.area = f.area
      s.used = f.used
      s.rem = f.rem
      s.remArea = f.remArea
      s.cutLen = f.cutLen
      s.cost = f.cost
      s.edge = f.edge
    })
    figures.value = result
    sheets.value = list
    triggerRef(sheets)
  }

  // ---- history ------------------------------------------------------------

  // The same text as JSON.stringify({ stock, parts, sheets, unfit, uid }), built from parts so that
  // the small, editable pieces can be frozen at once and the large, replaced-not-mutated layout later.
  const headOf = () => `{"stock":${JSON.stringify(stock.value)},"parts":${JSON.stringify(parts.value)}`
  const tailOf = (list: SheetLayout[], rest: PartInstance[], id: number) =>
    `,"sheets":${JSON.stringify(list)},"unfit":${JSON.stringify(rest)},"uid":${id}}`
  const serialise = (): string => headOf() + tailOf(sheets.value, unfit.value, uid)

  let deferred: (() => void) | null = null
  const deferredPending = ref(false)
  function record(state: string): void {
    if (history.record(state)) touch()
    historyState.value++
  }
  function flushSnapshot(): void {
    const take = deferred
    deferred = null
    deferredPending.value = false
    take?.()
  }
  function snapshot(): void {
    flushSnapshot()
    record(serialise())
  }
  /**
   * A snapshot whose layout part is serialised once the result is on screen: a large
   * layout should not hold up its first frame. Any history operation before then takes it first.
   */
  function snapshotAfterPaint(): void {
    flushSnapshot()
    const head = headOf()
    const tail = { list: sheets.value, rest: unfit.value, id: uid }
    const take = () => record(head + tailOf(tail.list, tail.rest, tail.id))
    deferred = take
    deferredPending.value = true
    const later = () => {
      if (deferred === take) flushSnapshot()
    }
    // After the frame that shows the result, when the page is idle (at most half a second later).
    if (typeof requestIdleCallback === 'function') requestIdleCallback(later, { timeout: 500 })
    else if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(later, 0))
    else setTimeout(later, 0)
  }

  function clampActive(): void {
    const last = sheets.value.length - 1
    if (activeIndex.value > last) activeIndex.value = Math.max(0, last)
    if (activeIndex.value < 0) activeIndex.value = 0
  }

  function restore(state: string | null): void {
    if (state === null) return
    const s = JSON.parse(state) as {
      stock: SheetStock[]
      parts: PartDef[]
      sheets: SheetLayout[]
      unfit: PartInstance[]
      uid: number
    }
    stock.value = s.stock
    parts.value = s.parts
    unfit.value = s.unfit
    uid = s.uid
    recompute(s.sheets)
    clampActive()
    selectedPart.value = null
    editingPartId.value = null
    historyState.value++
    touch()
  }

  // A pending snapshot after packing counts as taken.
  const canUndo = computed(() => (historyState.value, history.canUndo || (deferredPending.value && history.size > 0)))
  const canRedo = computed(() => (historyState.value, history.canRedo && !deferredPending.value))
  const undo = () => {
    flushSnapshot()
    restore(history.undo())
  }
  const redo = () => {
    flushSnapshot()
    restore(history.redo())
  }

  // ---- derived ------------------------------------------------------------

  const activeSheet = computed<SheetLayout | null>(() => sheets.value[activeIndex.value] ?? null)
  const activeCuts = computed(() => activeSheet.value?.cuts.filter((c) => c.dir !== 'p') ?? [])
  const totalPartCount = computed(() => parts.value.reduce((n, p) => n + (Number(p.qty) || 0), 0))
  const placedPartCount = computed(() => sheets.value.reduce((n, s) => n + s.parts.length, 0))
  const totalSheetCount = computed(() => stock.value.reduce((n, s) => n + (Number(s.qty) || 0), 0))
  const wastePercent = computed(() => figures.value?.wastePercent ?? 0)
  const utilPercent = computed(() => (figures.value ? figures.value.utilPercent : 100))
  const totalCost = computed(() => figures.value?.totalCost ?? 0)
  const edgeCost = computed(() => figures.value?.edgeCost ?? 0)
  const totals = computed(
    () => figures.value?.totals ?? { area: 0, used: 0, rem: 0, cut: 0, cost: 0, edge: 0, wasteCost: 0 },
  )
  /** Parameters of "{sheets} płyt · {placed}/{total} elem. · odpad {waste}%"; waste null without area. */
  const summary = computed(() => ({
    sheets: sheets.value.length,
    placed: placedPartCount.value,
    total: totalPartCount.value,
    waste: totals.value.area > 0 ? wastePercent.value.toFixed(1) : null,
  }))
  const unfitSummary = computed(() => {
    const m = new Map<string, number>()
    for (const u of unfit.value) m.set(u.name, (m.get(u.name) ?? 0) + 1)
    return [...m.entries()].map(([name, count]) => ({ name, count }))
  })
  const remnants = computed<Remnant[]>(() => sheets.value.flatMap((s) => s.rem.map((r) => ({ ...r, n: s.n }))))
  const isRemnantExported = (r: Remnant) => exported.value.has(remnantKey(r))
  const pendingRemnants = computed(() => remnants.value.filter((r) => !isRemnantExported(r)))
  // Counted once per layout, not once per part card.
  const placedByPart = computed(() => {
    const m = new Map<number, number>()
    for (const s of sheets.value) for (const x of s.parts) m.set(x.pid, (m.get(x.pid) ?? 0) + 1)
    return m
  })
  const sheetsByStock = computed(() => {
    const m = new Map<number | null, number>()
    for (const s of sheets.value) m.set(s.stockId, (m.get(s.stockId) ?? 0) + 1)
    return m
  })
  const placedCount = (p: PartDef) => placedByPart.value.get(p.id) ?? 0
  const stockUsage = (s: SheetStock) => sheetsByStock.value.get(s.id) ?? 0
  const sheetWaste = (s: SheetLayout) => (s.area > 0 ? ((s.area - s.used) / s.area) * 100 : 0)
  const partEdgeLength = (p: { w: number; h: number; edges: PartDef['edges']; rotated?: boolean }) => {
    const width = p.rotated ? p.h : p.w
    const height = p.rotated ? p.w : p.h
    const e = p.edges
    return (e.G ? width : 0) + (e.D ? width : 0) + (e.L ? height : 0) + (e.P ? height : 0)
  }

  function markRemnantsExported(list: Remnant[]): void {
    const next = new Set(exported.value)
    for (const r of list) next.add(remnantKey(r))
    exported.value = next
    touch()
  }
  function setExportedKeys(keys: string[]): void {
    exported.value = new Set([...exported.value, ...keys])
  }
  function resetExportedRemnants(): void {
    exported.value = new Set()
    touch()
  }

  // ---- stock ----------------------------------------------------------------

  function addStockFromForm(): void {
    const f = sheetForm.value
    const entry: SheetStock = {
      id: uid++,
      name: f.name.trim().slice(0, LIMITS.text) || 'Płyta',
      w: boundedSize(f.w, 2800),
      h: boundedSize(f.h, 2070),
      mat: f.mat,
      price: Number.isFinite(Number(f.price)) && Number(f.price) >= 0 ? Number(f.price) : 0,
      qty: boundedQty(f.qty),
      grain: f.grain,
      source: f.source,
      typeId: f.typeId,
      typeName: f.typeName,
    }
    stock.value = [...stock.value, entry]
    const over = f.source && f.source.available !== null && entry.qty > f.source.available
    sheetForm.value = { ...f, name: `Płyta ${stock.value.length + 1}`, source: null }
    skuQuery.value = ''
    snapshot()
    if (over) deps.notify('notice.stock-added-over', { available: f.source!.available!, qty: entry.qty })
    else deps.notify('notice.stock-added')
  }

  function applyStandardSize(value: string): void {
    sheetForm.value.standard = value
    if (value === 'custom') return
    const [w, h] = value.split('x').map(Number)
    sheetForm.value.w = w
    sheetForm.value.h = h
  }

  function applyMaterialChoice(choice: {
    key: string
    mat: MaterialKind
    price: number | null
    typeId: number | null
    label: string
  }): void {
    const f = sheetForm.value
    f.materialKey = choice.key
    f.mat = choice.mat
    f.typeId = choice.typeId
    f.typeName = choice.typeId !== null ? choice.label : null
    if (choice.price !== null) f.price = choice.price
  }

  function applyCatalogItem(item: {
    itemId: number
    name: string
    w: number
    h: number
    mat: MaterialKind
    grain: Grain
    price: number
    available: number
    kind: string | null
    listingNumber: string | null
    sku: string | null
    typeId: number | null
    typeName: string | null
  }): void {
    const f = sheetForm.value
    f.name = item.name
    f.w = item.w
    f.h = item.h
    f.standard = 'custom'
    f.mat = item.mat
    f.materialKey = item.typeId !== null ? `type:${item.typeId}` : `mat:${item.mat}`
    f.price = item.price
    f.grain = item.grain
    f.typeId = item.typeId
    f.typeName = item.typeName
    f.qty = Math.max(1, Math.min(f.qty, item.available || 1))
    f.source = { available: item.available, itemId: item.itemId, listingNumber: item.listingNumber, sku: item.sku }
    if (item.kind === 'recovery') deps.notify('notice.recovery-item')
  }

  function clearStockSource(): void {
    sheetForm.value.source = null
    skuQuery.value = ''
  }

  function duplicateStock(id: number): void {
    const s = stock.value.find((x) => x.id === id)
    if (!s) return
    stock.value = [...stock.value, { ...s, id: uid++, name: `${s.name} (kopia)`.slice(0, LIMITS.text) }]
    snapshot()
  }

  function removeStock(id: number): void {
    stock.value = stock.value.filter((x) => x.id !== id)
    recompute(sheets.value.filter((s) => s.stockId !== id))
    clampActive()
    selectedPart.value = null
    snapshot()
  }

  // ---- parts ----------------------------------------------------------------

  function newPart(shape: Shape, values: Partial<PartDef> = {}, offset = 0): PartDef {
    const w = values.w ?? 600
    return {
      id: uid++,
      shape,
      name: values.name ?? defaultPartName(shape),
      w,
      h: shape === 'circle' ? w : (values.h ?? 400),
      qty: values.qty ?? 1,
      rot: values.rot ?? 1,
      edges: values.edges ?? noEdges(),
      color: PALETTE[(parts.value.length + offset) % PALETTE.length],
    }
  }

  function addPart(shape: Shape = 'rect'): PartDef {
    const p = newPart(shape)
    parts.value = [...parts.value, p]
    return p
  }

  function addPartAndEdit(shape: Shape): void {
    const p = addPart(shape)
    editingPartId.value = p.id
    leftTab.value = 'parts'
    snapshot()
  }

  function toggleEditPart(id: number): void {
    editingPartId.value = editingPartId.value === id ? null : id
  }

  /** Brings a part edited in place back into bounds. */
  function sanitisePart(p: PartDef): void {
    p.name = String(p.name ?? '').slice(0, LIMITS.text) || defaultPartName(p.shape)
    p.w = boundedSize(p.w, 600)
    p.h = p.shape === 'circle' ? p.w : boundedSize(p.h, 400)
    p.qty = boundedQty(p.qty)
    p.rot = p.rot ? 1 : 0
  }

  function finishEditPart(): void {
    for (const p of parts.value) sanitisePart(p)
    editingPartId.value = null
    snapshot()
  }

  function toggleEdge(p: PartDef, side: EdgeKey): void {
    p.edges[side] = p.edges[side] ? 0 : 1
    touch()
  }

  function syncCircleHeight(p: PartDef): void {
    if (p.shape === 'circle') p.h = p.w
  }

  function removePart(id: number): void {
    parts.value = parts.value.filter((p) => p.id !== id)
    unfit.value = unfit.value.filter((u) => u.pid !== id)
    recompute(
      sheets.value.map((s) =>
        s.parts.some((x) => x.pid === id) ? { ...s, parts: s.parts.filter((x) => x.pid !== id) } : s,
      ),
    )
    if (editingPartId.value === id) editingPartId.value = null
    selectedPart.value = null
    clampActive()
    snapshot()
  }

  function clearParts(): void {
    parts.value = []
    unfit.value = []
    recompute([])
    activeIndex.value = 0
    selectedPart.value = null
    editingPartId.value = null
    snapshot()
  }

  function importCsv(): void {
    const { rows, refused } = parsePartsCsv(csvInput.value)
    const remaining = LIMITS.entries - parts.value.length
    const accepted = rows.slice(0, Math.max(0, remaining))
    if (accepted.length) {
      const added = accepted.map((r, i) =>
        newPart('rect', { name: r.name || undefined, w: r.w, h: r.h, qty: r.qty, rot: r.rot, edges: r.edges }, i),
      )
      parts.value = [...parts.value, ...added]
      snapshot()
      deps.notify('notice.csv-loaded', { n: accepted.length })
    } else if (!refused.length) {
      deps.notify('notice.csv-nothing', {}, 'warning')
    }
    if (refused.length) deps.notify('notice.csv-refused', { lines: refused.slice(0, 10).join(', ') }, 'warning')
  }

  // ---- packing --------------------------------------------------------------

  function instanceOf(def: PartDef, inst: number): PartInstance {
    const i: PartInstance = {
      pid: def.id,
      name: def.name,
      shape: def.shape,
      w: def.w,
      h: def.h,
      rot: def.rot,
      color: def.color,
      edges: { ...def.edges },
      inst,
    }
    if (def.shape === 'outline' && def.outline?.length) i.outline = def.outline.map((p) => ({ ...p }))
    return i
  }

  async function runPacking(): Promise<void> {
    if (packing.value) return
    if (!stock.value.length) return deps.notify('notice.add-sheet-first', {}, 'warning')
    if (!parts.value.length) return deps.notify('notice.add-parts-first', {}, 'warning')
    for (const p of parts.value) sanitisePart(p)
    const stockCopy = stock.value.map((s) => ({ ...s }))
    const partsCopy = parts.value.map((p) => ({ ...p, edges: { ...p.edges } }))
    const s = settings.value
    packing.value = true
    let res: PackResult
    try {
      res = await deps.pack({
        method: s.strategy,
        kerf: s.kerf,
        trim: s.trim,
        rot: opt.value.rot,
        stock: stockCopy.map((x) => ({ w: x.w, h: x.h, qty: x.qty })),
        parts: partsCopy.map((p) => ({ w: p.w, h: p.h, qty: p.qty, rot: p.rot, shape: p.shape })),
      })
    } catch (err) {
      deps.notify('notice.pack-failed', { code: err instanceof NestError ? err.message : 'nest-error' }, 'error')
      return
    } finally {
      packing.value = false
    }
    const built: SheetLayout[] = res.sheets.map((ps, i) => {
      const st = stockCopy[ps.stock]
      return {
        n: i + 1,
        stockId: st.id,
        name: st.name,
        W: st.w,
        H: st.h,
        mat: st.mat,
        price: st.price,
        grain: st.grain,
        kerf: s.kerf,
        trim: s.trim,
        free: ps.free,
        shelves: ps.shelves,
        parts: ps.parts.map((pp) => {
          const placed: PlacedPart = {
            ...instanceOf(partsCopy[pp.part], pp.inst),
            x: pp.x,
            y: pp.y,
            rotated: pp.rotated,
          }
          placed.w = pp.w
          placed.h = pp.h
          if (placed.outline && pp.rotated) placed.outline = placed.outline.map((pt) => ({ x: pp.w - pt.y, y: pt.x }))
          return placed
        }),
        cuts: ps.cuts,
        manual: false,
        area: 0,
        used: 0,
        rem: [],
        remArea: 0,
        cutLen: 0,
        cost: 0,
        edge: 0,
      }
    })
    unfit.value = res.unfit.map((u) => instanceOf(partsCopy[u.part], u.inst))
    recompute(built)
    activeIndex.value = 0
    selectedPart.value = null
    view.value = 'sheet'
    snapshotAfterPaint()
    if (res.unfit.length) deps.notify('notice.packed-unfit', { n: res.unfit.length })
    else deps.notify('notice.packed', { k: built.length })
  }

  // ---- manual corrections ---------------------------------------------------

  function replaceActive(next: SheetLayout): void {
    const list = sheets.value.slice()
    list[activeIndex.value] = next
    recompute(list)
  }

  function manualCopy(s: SheetLayout): SheetLayout {
    if (s.manual) return { ...s, parts: s.parts.slice() }
    deps.notify('notice.sheet-manual')
    return { ...s, parts: s.parts.slice(), manual: true, cuts: [], free: [], rem: [] }
  }

  function markManual(index = activeIndex.value): void {
    const s = sheets.value[index]
    if (!s || s.manual) return
    const list = sheets.value.slice()
    list[index] = manualCopy(s)
    recompute(list)
  }

  /** Whether a piece at this place stays within the trim line and a kerf away from the others. */
  function placeIsFree(s: SheetLayout, index: number, piece: PlacedPart): boolean {
    if (
      piece.x < s.trim - EPS ||
      piece.y < s.trim - EPS ||
      piece.x + piece.w > s.W - s.trim + EPS ||
      piece.y + piece.h > s.H - s.trim + EPS
    )
      return false
    return s.parts.every((other, i) => i === index || !piecesClash(piece, other, s.kerf))
  }

  function movePart(index: number, dx: number, dy: number): boolean {
    const s = activeSheet.value
    if (!s || (dx === 0 && dy === 0) || !s.parts[index]) return false
    const moved = { ...s.parts[index], x: s.parts[index].x + dx, y: s.parts[index].y + dy }
    if (!placeIsFree(s, index, moved)) {
      deps.notify('notice.move-blocked', {}, 'warning')
      return false
    }
    const next = manualCopy(s)
    next.parts[index] = moved
    replaceActive(next)
    snapshot()
    return true
  }

  function rotateSelected(): void {
    const s = activeSheet.value
    const i = selectedPart.value
    if (!s || i === null || !s.parts[i] || s.parts[i].shape === 'circle') return
    const p = s.parts[i]
    const turned: PlacedPart = { ...p, w: p.h, h: p.w, rotated: !p.rotated }
    turned.x = Math.min(p.x, s.W - s.trim - turned.w)
    turned.y = Math.min(p.y, s.H - s.trim - turned.h)
    if (turned.outline) turned.outline = turned.outline.map((pt) => ({ x: turned.w - pt.y, y: pt.x }))
    if (!placeIsFree(s, i, turned)) {
      deps.notify('notice.rotate-blocked', {}, 'warning')
      return
    }
    const next = manualCopy(s)
    next.parts[i] = turned
    replaceActive(next)
    snapshot()
  }

  function deleteSelected(): void {
    const s = activeSheet.value
    const i = selectedPart.value
    if (!s || i === null || !s.parts[i]) return
    const next = manualCopy(s)
    next.parts.splice(i, 1)
    selectedPart.value = null
    replaceActive(next)
    snapshot()
  }

  function addEmptySheet(): void {
    const st = stock.value[0]
    if (!st) return deps.notify('notice.add-sheet-type-first', {}, 'warning')
    const { kerf, trim } = settings.value
    // Numbers are never reused: a removed stock entry may leave gaps.
    const n = sheets.value.reduce((m, s) => Math.max(m, s.n), 0) + 1
    const sheet: SheetLayout = {
      n,
      stockId: st.id,
      name: st.name,
      W: st.w,
      H: st.h,
      mat: st.mat,
      price: st.price,
      grain: st.grain,
      kerf,
      trim,
      free: [{ x: trim, y: trim, w: st.w - 2 * trim + kerf, h: st.h - 2 * trim + kerf }],
      shelves: [],
      parts: [],
      cuts: [],
      manual: false,
      area: 0,
      used: 0,
      rem: [],
      remArea: 0,
      cutLen: 0,
      cost: 0,
      edge: 0,
    }
    recompute([...sheets.value, sheet])
    activeIndex.value = sheets.value.length - 1
    selectedPart.value = null
    view.value = 'sheet'
    snapshot()
  }

  function selectSheet(index: number): void {
    activeIndex.value = Math.min(Math.max(0, index), Math.max(0, sheets.value.length - 1))
    selectedPart.value = null
    view.value = 'sheet'
  }

  // ---- zoom -----------------------------------------------------------------

  const round2 = (v: number) => Math.round(v * 100) / 100
  const zoomIn = () => (zoom.value = Math.min(4, round2(zoom.value + 0.25)))
  const zoomOut = () => (zoom.value = Math.max(0.5, round2(zoom.value - 0.25)))
  const zoomFit = () => (zoom.value = 1)

  // ---- document and files ---------------------------------------------------

  function toProject(): CutPlanProject {
    return {
      name: projectName.value,
      stock: stock.value,
      parts: parts.value,
      sheets: sheets.value,
      unfit: unfit.value,
      opt: opt.value,
      settings: settings.value,
      links: links.value,
      exportedRemnants: [...exported.value],
    }
  }

  function applyProject(p: CutPlanProject): void {
    settings.value = { ...p.settings }
    opt.value = { ...p.opt }
    stock.value = p.stock
    parts.value = p.parts
    unfit.value = p.unfit
    uid = Math.max(0, ...p.stock.map((s) => s.id), ...p.parts.map((x) => x.id)) + 1
    projectName.value = p.name || 'Projekt'
    links.value = { ...emptyLinks(), ...p.links }
    exported.value = new Set(p.exportedRemnants)
    recompute(p.sheets)
    activeIndex.value = 0
    selectedPart.value = null
    editingPartId.value = null
    view.value = p.sheets.length ? 'sheet' : 'all'
    snapshot()
    touch()
  }

  /** Reads a project file; nothing changes unless the whole file is valid. */
  function loadProject(text: string): boolean {
    let p: CutPlanProject
    try {
      p = parseProject(text)
    } catch (err) {
      deps.notify('notice.invalid-json', { path: err instanceof ProjectError ? err.path : '' }, 'error')
      return false
    }
    applyProject(p)
    deps.notify('notice.project-loaded')
    return true
  }

  const base = () => fileBase(projectName.value)

  function exportJson(): ExportFile {
    return { name: `${base()}.json`, type: 'application/json', text: JSON.stringify(toProject(), null, 1) }
  }
  function exportLayoutCsv(): ExportFile | null {
    if (!sheets.value.length) {
      deps.notify('notice.no-layout', {}, 'warning')
      return null
    }
    return { name: `${base()}-rozkroj.csv`, type: 'text/csv', text: layoutCsv(sheets.value) }
  }
  function exportLabelsCsv(): ExportFile | null {
    if (!sheets.value.length) {
      deps.notify('notice.no-layout', {}, 'warning')
      return null
    }
    return { name: `${base()}-etykiety.csv`, type: 'text/csv', text: labelsCsv(sheets.value, base()) }
  }

  function clearLayout(): void {
    unfit.value = []
    recompute([])
    activeIndex.value = 0
    selectedPart.value = null
    snapshot()
  }

  function newProject(): void {
    stock.value = []
    parts.value = []
    unfit.value = []
    recompute([])
    activeIndex.value = 0
    selectedPart.value = null
    editingPartId.value = null
    projectName.value = 'Nowy projekt'
    planId.value = null
    planVersion.value = null
    links.value = emptyLinks()
    exported.value = new Set()
    history.clear()
    snapshot()
  }

  async function loadDemo(): Promise<void> {
    stock.value = DEMO_STOCK.map((s) => ({ ...s, id: uid++ }))
    parts.value = []
    parts.value = DEMO_PARTS.map((p, i) => ({
      ...p,
      edges: { ...p.edges },
      id: uid++,
      color: PALETTE[i % PALETTE.length],
    }))
    unfit.value = []
    recompute([])
    exported.value = new Set()
    projectName.value = DEMO_NAME
    await runPacking()
  }

  const materialPrice = (m: MaterialKind) => BUILTIN_PRICE[m]

  snapshot()

  return {
    // document
    projectName,
    stock,
    parts,
    sheets,
    unfit,
    opt,
    settings,
    links,
    figures,
    // view state
    activeIndex,
    selectedPart,
    view,
    zoom,
    leftTab,
    sheetForm,
    skuQuery,
    csvInput,
    editingPartId,
    planId,
    planVersion,
    packing,
    revision,
    // derived
    activeSheet,
    activeCuts,
    totals,
    wastePercent,
    utilPercent,
    edgeCost,
    totalCost,
    totalPartCount,
    placedPartCount,
    totalSheetCount,
    summary,
    unfitSummary,
    remnants,
    pendingRemnants,
    isRemnantExported,
    placedCount,
    stockUsage,
    sheetWaste,
    partEdgeLength,
    materialPrice,
    // operations
    runPacking,
    markRemnantsExported,
    setExportedKeys,
    resetExportedRemnants,
    movePart,
    rotateSelected,
    deleteSelected,
    markManual,
    addEmptySheet,
    selectSheet,
    placeIsFree,
    addStockFromForm,
    applyStandardSize,
    applyMaterialChoice,
    applyCatalogItem,
    clearStockSource,
    duplicateStock,
    removeStock,
    addPart,
    addPartAndEdit,
    toggleEditPart,
    finishEditPart,
    toggleEdge,
    syncCircleHeight,
    removePart,
    clearParts,
    importCsv,
    snapshot,
    undo,
    redo,
    canUndo,
    canRedo,
    zoomIn,
    zoomOut,
    zoomFit,
    exportJson,
    exportLayoutCsv,
    exportLabelsCsv,
    loadProject,
    toProject,
    applyProject,
    clearLayout,
    newProject,
    loadDemo,
  }
}

export type CutePlanEngine = ReturnType<typeof createCutePlanEngine>
