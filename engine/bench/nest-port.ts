// Plain TypeScript port of the cut-planning kernel, written straight from the
// algorithm (free list re-sorted after every guillotine placement, MaxRects
// pruned pair by pair). It is the benchmark peer and the oracle of the
// differential test: same flat arrays in and out as the kernel
// (engine/include/kelvane/nest_abi.h). Not used by the client.

type Rect = { x: number; y: number; w: number; h: number }
type Shelf = { x: number; y: number; h: number }
type Cut = { dir: number; pos: number; a: number; b: number; len: number }
type Placed = { part: number; inst: number; x: number; y: number; w: number; h: number; rotated: boolean }
type Sheet = {
  stock: number
  W: number
  H: number
  kerf: number
  trim: number
  free: Rect[]
  shelves: Shelf[]
  parts: Placed[]
  cuts: Cut[]
}
type Item = { part: number; inst: number; w: number; h: number; canTurn: boolean }

const MAX_LEN = 1000000
const MAX_QTY = 100000
const MAX_INSTANCES = 200000
const MAX_SHEETS = 100000

export interface PortResult {
  status: number
  out: number[]
}

const isInt = (v: number) => Number.isFinite(v) && Math.floor(v) === v
const sizeOk = (v: number) => Number.isFinite(v) && v > 0 && v <= MAX_LEN

export function portPack(d: ArrayLike<number>): PortResult {
  const n = d.length
  const fail = (status: number): PortResult => ({ status, out: [] })
  if (n < 1) return fail(-7)
  if (d[0] !== 1) return fail(-1)
  const m = n >= 2 ? d[1] : 0
  if (!(m === 0 || m === 1 || m === 2 || m === 3 || m === 4)) return fail(-2)
  if (n < 7) return fail(-7)
  const kerf = d[2]
  const trim = d[3]
  const rotSwitch = d[4] !== 0
  const ns = d[5]
  const np = d[6]
  if (!(ns >= 0) || !(np >= 0) || !isInt(ns) || !isInt(np) || ns * 3 + np * 5 > n - 7) return fail(-7)
  let i = 7
  const stock: { w: number; h: number; qty: number }[] = []
  for (let k = 0; k < ns; k++, i += 3) stock.push({ w: d[i], h: d[i + 1], qty: d[i + 2] })
  const parts: { w: number; h: number; qty: number; rot: number; shape: number }[] = []
  let shapeOk = true
  for (let k = 0; k < np; k++, i += 5) {
    const shape = d[i + 4]
    if (!(shape === 0 || shape === 1 || shape === 2 || shape === 3)) shapeOk = false
    parts.push({ w: d[i], h: d[i + 1], qty: d[i + 2], rot: d[i + 3] === 1 ? 1 : 0, shape })
  }
  if (!shapeOk) return fail(-2)
  // Bounds, in the kernel's order.
  if (!(Number.isFinite(kerf) && kerf >= 0 && kerf <= MAX_LEN)) return fail(-2)
  if (!(Number.isFinite(trim) && trim >= 0 && trim <= MAX_LEN)) return fail(-2)
  if (!stock.length) return fail(-5)
  if (!parts.length) return fail(-6)
  let sheetsTotal = 0
  for (const s of stock) {
    if (!(sizeOk(s.w) && sizeOk(s.h))) return fail(-2)
    if (!(Number.isFinite(s.qty) && s.qty > 0)) return fail(-2)
    if (s.qty > MAX_QTY) return fail(-3)
    sheetsTotal += Math.ceil(s.qty)
  }
  if (sheetsTotal > MAX_SHEETS) return fail(-3)
  let pieces = 0
  for (const p of parts) {
    if (!(sizeOk(p.w) && sizeOk(p.h))) return fail(-2)
    if (!(Number.isFinite(p.qty) && p.qty > 0)) return fail(-2)
    if (p.qty > MAX_QTY) return fail(-3)
    pieces += Math.ceil(p.qty)
  }
  if (pieces > MAX_INSTANCES) return fail(-3)

  // Expansion and stable ordering.
  const items: Item[] = []
  parts.forEach((p, pi) => {
    const canTurn = rotSwitch && p.rot === 1 && p.shape !== 1
    for (let k = 0; k < p.qty; k++) items.push({ part: pi, inst: k + 1, w: p.w, h: p.h, canTurn })
  })
  const area = (a: Item) => a.w * a.h
  const long = (a: Item) => Math.max(a.w, a.h)
  if (m === 3) items.sort((a, b) => long(b) - long(a) || area(b) - area(a))
  else if (m === 4) items.sort((a, b) => b.h - a.h || b.w - a.w)
  else items.sort((a, b) => area(b) - area(a) || long(b) - long(a))

  const opened: Sheet[] = []
  let qStock = 0
  let qCount = 0
  const next = (): number => {
    while (qStock < stock.length && !(qCount < stock[qStock].qty)) {
      qStock++
      qCount = 0
    }
    if (qStock >= stock.length) return -1
    qCount += 1
    return qStock
  }
  const open = (si: number): Sheet => {
    const s = stock[si]
    return {
      stock: si,
      W: s.w,
      H: s.h,
      kerf,
      trim,
      free: [{ x: trim, y: trim, w: s.w - 2 * trim + kerf, h: s.h - 2 * trim + kerf }],
      shelves: [],
      parts: [],
      cuts: [],
    }
  }
  const place = (s: Sheet, it: Item): boolean => (m === 4 ? placeOnShelf(s, it) : placeFree(m, s, it))

  const unfit: { part: number; inst: number }[] = []
  for (const it of items) {
    let ok = false
    for (const s of opened) {
      if (place(s, it)) {
        ok = true
        break
      }
    }
    while (!ok) {
      const si = next()
      if (si < 0) break
      const s = open(si)
      opened.push(s)
      ok = place(s, it)
    }
    if (!ok) unfit.push({ part: it.part, inst: it.inst })
  }
  const sheets = opened.filter((s) => s.parts.length > 0)

  const out: number[] = [1, sheets.length, unfit.length]
  for (const s of sheets) {
    out.push(s.stock, s.parts.length, s.free.length, s.shelves.length, s.cuts.length)
    for (const p of s.parts) out.push(p.part, p.inst, p.x, p.y, p.w, p.h, p.rotated ? 1 : 0)
    for (const f of s.free) out.push(f.x, f.y, f.w, f.h)
    for (const sh of s.shelves) out.push(sh.x, sh.y, sh.h)
    for (const c of s.cuts) out.push(c.dir, c.pos, c.a, c.b, c.len)
  }
  for (const u of unfit) out.push(u.part, u.inst)
  return { status: 0, out }
}

function placeFree(m: number, s: Sheet, it: Item): boolean {
  const k = s.kerf
  let best = -1
  let bestTurned = false
  let bestScore = Infinity
  for (let i = 0; i < s.free.length; i++) {
    const f = s.free[i]
    for (let t = 0; t < (it.canTurn ? 2 : 1); t++) {
      const nw = (t ? it.h : it.w) + k
      const nh = (t ? it.w : it.h) + k
      if (!(nw <= f.w + 0.000001 && nh <= f.h + 0.000001)) continue
      const dw = f.w - nw
      const dh = f.h - nh
      let score: number
      if (m === 2) score = Math.min(dw, dh) * 1000000 + Math.max(dw, dh)
      else if (m === 3) score = Math.max(dw, dh) * 1000000 + Math.min(dw, dh)
      else score = (f.w * f.h - nw * nh) * 1000 + Math.min(dw, dh)
      if (score < bestScore) {
        bestScore = score
        best = i
        bestTurned = t === 1
      }
    }
  }
  if (best < 0) return false
  const F = s.free[best]
  const w = bestTurned ? it.h : it.w
  const h = bestTurned ? it.w : it.h
  const x = F.x
  const y = F.y
  s.parts.push({ part: it.part, inst: it.inst, x, y, w, h, rotated: bestTurned })
  if (m === 0) {
    s.free.splice(best, 1)
    const cw = w + k
    const ch = h + k
    const dw = F.w - cw
    const dh = F.h - ch
    if (dw > dh) {
      if (dw > 0) s.free.push({ x: x + cw, y, w: dw, h: F.h })
      if (dh > 0) s.free.push({ x, y: y + ch, w: cw, h: dh })
      if (dw > 0) s.cuts.push({ dir: 0, pos: x + w + k / 2, a: y, b: y + F.h - k, len: F.h - k })
      if (dh > 0) s.cuts.push({ dir: 1, pos: y + h + k / 2, a: x, b: x + w, len: w })
    } else {
      if (dh > 0) s.free.push({ x, y: y + ch, w: F.w, h: dh })
      if (dw > 0) s.free.push({ x: x + cw, y, w: dw, h: ch })
      if (dh > 0) s.cuts.push({ dir: 1, pos: y + h + k / 2, a: x, b: x + F.w - k, len: F.w - k })
      if (dw > 0) s.cuts.push({ dir: 0, pos: x + w + k / 2, a: y, b: y + h, len: h })
    }
    s.free.sort((a, b) => a.w * a.h - b.w * b.h)
    return true
  }
  const U = { x, y, w: w + k, h: h + k }
  const list: Rect[] = []
  for (const f of s.free) {
    const overlap = U.x < f.x + f.w && U.x + U.w > f.x && U.y < f.y + f.h && U.y + U.h > f.y
    if (!overlap) {
      list.push(f)
      continue
    }
    if (U.x > f.x) list.push({ x: f.x, y: f.y, w: U.x - f.x, h: f.h })
    if (U.x + U.w < f.x + f.w) list.push({ x: U.x + U.w, y: f.y, w: f.x + f.w - U.x - U.w, h: f.h })
    if (U.y > f.y) list.push({ x: f.x, y: f.y, w: f.w, h: U.y - f.y })
    if (U.y + U.h < f.y + f.h) list.push({ x: f.x, y: U.y + U.h, w: f.w, h: f.y + f.h - U.y - U.h })
  }
  const nonEmpty = list.filter((r) => r.w > 0 && r.h > 0)
  s.free = nonEmpty.filter((r, i) => {
    const ra = r.w * r.h
    for (let j = 0; j < nonEmpty.length; j++) {
      if (j === i) continue
      const c = nonEmpty[j]
      const inside = c.x <= r.x && c.y <= r.y && c.x + c.w >= r.x + r.w && c.y + c.h >= r.y + r.h
      if (!inside) continue
      const ca = c.w * c.h
      if (ca > ra || (ca === ra && j < i)) return false
    }
    return true
  })
  s.cuts.push({ dir: 2, pos: 0, a: 0, b: 0, len: w + h })
  return true
}

function placeOnShelf(s: Sheet, it: Item): boolean {
  const k = s.kerf
  const R = s.W - s.trim
  const B = s.H - s.trim
  const turns = it.canTurn ? 2 : 1
  for (const sh of s.shelves) {
    for (let t = 0; t < turns; t++) {
      const w = t ? it.h : it.w
      const h = t ? it.w : it.h
      if (h <= sh.h && sh.x + w <= R) {
        s.parts.push({ part: it.part, inst: it.inst, x: sh.x, y: sh.y, w, h, rotated: t === 1 })
        s.cuts.push({ dir: 0, pos: sh.x + w + k / 2, a: sh.y, b: sh.y + sh.h, len: sh.h })
        sh.x += w + k
        return true
      }
    }
  }
  const last = s.shelves[s.shelves.length - 1]
  const y0 = last ? last.y + last.h + k : s.trim
  for (let t = 0; t < turns; t++) {
    const w = t ? it.h : it.w
    const h = t ? it.w : it.h
    if (y0 + h <= B && s.trim + w <= R) {
      s.shelves.push({ x: s.trim + w + k, y: y0, h })
      s.parts.push({ part: it.part, inst: it.inst, x: s.trim, y: y0, w, h, rotated: t === 1 })
      s.cuts.push({ dir: 1, pos: y0 + h + k / 2, a: s.trim, b: R, len: R - s.trim })
      s.cuts.push({ dir: 0, pos: s.trim + w + k / 2, a: y0, b: y0 + h, len: h })
      return true
    }
  }
  return false
}

// ---- figures ----------------------------------------------------------------

export function portFinalize(d: ArrayLike<number>): PortResult {
  const fail = (status: number): PortResult => ({ status, out: [] })
  const n = d.length
  let i = 0
  if (n < 1) return fail(-7)
  if (d[i++] !== 1) return fail(-1)
  if (n < 4) return fail(-7)
  const minRemnant = d[i++]
  const edgePrice = d[i++]
  const count = (per: number): number => {
    const v = i < n ? d[i] : NaN
    i++
    if (!(v >= 0) || !isInt(v) || v * per > n - i) return -1
    return v
  }
  const ns = count(10)
  if (ns < 0) return fail(-7)
  type S = {
    W: number
    H: number
    kerf: number
    trim: number
    price: number
    manual: boolean
    free: Rect[]
    shelves: Shelf[]
    cuts: number[]
    parts: { shape: number; w: number; h: number; rotated: boolean; edges: number; pts: number[] }[]
  }
  const sheets: S[] = []
  for (let s = 0; s < ns; s++) {
    if (i + 10 > n) return fail(-7)
    const sh: S = {
      W: d[i],
      H: d[i + 1],
      kerf: d[i + 2],
      trim: d[i + 3],
      price: d[i + 4],
      manual: d[i + 5] !== 0,
      free: [],
      shelves: [],
      cuts: [],
      parts: [],
    }
    i += 6
    const nf = count(4)
    const nsh = count(3)
    const nc = count(1)
    const np = count(6)
    if (nf < 0 || nsh < 0 || nc < 0 || np < 0) return fail(-7)
    if (nf * 4 + nsh * 3 + nc + np * 6 > n - i) return fail(-7)
    for (let k = 0; k < nf; k++, i += 4) sh.free.push({ x: d[i], y: d[i + 1], w: d[i + 2], h: d[i + 3] })
    for (let k = 0; k < nsh; k++, i += 3) sh.shelves.push({ x: d[i], y: d[i + 1], h: d[i + 2] })
    for (let k = 0; k < nc; k++) sh.cuts.push(d[i++])
    let valueOk = true
    for (let k = 0; k < np; k++) {
      if (i + 6 > n) return fail(-7)
      const shape = d[i]
      if (!(shape === 0 || shape === 1 || shape === 2 || shape === 3)) valueOk = false
      const e = d[i + 4]
      if (!(e >= 0 && e <= 15 && Math.floor(e) === e)) valueOk = false
      const part = {
        shape,
        w: d[i + 1],
        h: d[i + 2],
        rotated: d[i + 3] !== 0,
        edges: valueOk ? e : 0,
        pts: [] as number[],
      }
      i += 5
      const pts = count(2)
      if (pts < 0) return fail(-7)
      for (let q = 0; q < pts * 2; q++) part.pts.push(d[i++])
      sh.parts.push(part)
    }
    if (!valueOk) return fail(-2)
    sheets.push(sh)
  }
  if (!Number.isFinite(minRemnant) || minRemnant < 0) return fail(-2)
  if (!Number.isFinite(edgePrice)) return fail(-2)
  for (const s of sheets) {
    if (!(Number.isFinite(s.W) && s.W > 0 && Number.isFinite(s.H) && s.H > 0)) return fail(-2)
    if (!Number.isFinite(s.kerf) || !Number.isFinite(s.trim) || !Number.isFinite(s.price)) return fail(-2)
  }

  const out: number[] = [1, sheets.length]
  const t = { area: 0, used: 0, rem: 0, cut: 0, cost: 0, edge: 0, wasteCost: 0 }
  for (const s of sheets) {
    const area = s.W * s.H
    let used = 0
    for (const p of s.parts) used += partArea(p.shape, p.w, p.h, p.pts)
    let rem: Rect[] = []
    if (!s.manual) {
      let cands = s.free
      if (s.shelves.length) {
        const R = s.W - s.trim
        const B = s.H - s.trim
        cands = s.shelves.map((sh) => ({ x: sh.x, y: sh.y, w: R - sh.x + s.kerf, h: sh.h + s.kerf }))
        const last = s.shelves[s.shelves.length - 1]
        const yNext = last.y + last.h + s.kerf
        cands.push({ x: s.trim, y: yNext, w: R - s.trim + s.kerf, h: B - yNext + s.kerf })
      }
      const q: Rect[] = []
      for (const r of cands) {
        const w = Math.max(0, r.w - s.kerf)
        const h = Math.max(0, r.h - s.kerf)
        if (Math.min(w, h) >= minRemnant && r.x + w <= s.W - s.trim + 1 && r.y + h <= s.H - s.trim + 1)
          q.push({ x: r.x, y: r.y, w, h })
      }
      const order = q.map((_, k) => k).sort((a, b) => q[b].w * q[b].h - q[a].w * q[a].h)
      const kept: number[] = []
      for (const k of order) {
        const a = q[k]
        const clash = kept.some((j) => {
          const b = q[j]
          return a.x < b.x + b.w && a.x + a.w > b.x && a.y < b.y + b.h && a.y + a.h > b.y
        })
        if (!clash) kept.push(k)
      }
      rem = q.filter((_, k) => kept.includes(k))
    }
    let remArea = 0
    for (const r of rem) remArea += r.w * r.h
    let cutLen = 0
    for (const c of s.cuts) cutLen += c
    const cost = (area / 1000000) * s.price
    let edge = 0
    for (const p of s.parts) {
      const width = p.rotated ? p.h : p.w
      const height = p.rotated ? p.w : p.h
      edge +=
        (p.edges & 1 ? width : 0) + (p.edges & 2 ? width : 0) + (p.edges & 4 ? height : 0) + (p.edges & 8 ? height : 0)
    }
    const waste = area ? ((area - used) / area) * 100 : 0
    out.push(area, used, remArea, cutLen, cost, edge, waste, rem.length)
    for (const r of rem) out.push(r.x, r.y, r.w, r.h)
    t.area += area
    t.used += used
    t.rem += remArea
    t.cut += cutLen
    t.cost += cost
    t.edge += edge
    t.wasteCost += ((area - used - remArea) / area) * cost
  }
  const wastePercent = t.area ? ((t.area - t.used) / t.area) * 100 : 0
  const edgeCost = (t.edge / 1000) * edgePrice
  out.push(
    t.area,
    t.used,
    t.rem,
    t.cut,
    t.cost,
    t.edge,
    t.wasteCost,
    wastePercent,
    100 - wastePercent,
    edgeCost,
    t.cost + edgeCost,
  )
  return { status: 0, out }
}

function partArea(shape: number, w: number, h: number, pts: number[]): number {
  if (shape === 1) return Math.PI * ((w / 2) * (w / 2))
  if (shape === 2) return 0.75 * w * h
  if (shape === 3) {
    const n = pts.length / 2
    if (!n) return w * h
    let s = 0
    for (let i = 0; i < n; i++) {
      const j = (i + 1) % n
      s += pts[2 * i] * pts[2 * j + 1] - pts[2 * j] * pts[2 * i + 1]
    }
    return Math.abs(s) / 2
  }
  return w * h
}
